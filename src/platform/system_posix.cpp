#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/system.hpp"

namespace halvecote::platform {

const bool kIsWindows = false;

int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

std::int64_t ReadSome(int file, char* buffer, std::size_t size) { return read(file, buffer, size); }

std::int64_t WriteSome(int file, const char* data, std::size_t size) {
  return write(file, data, size);
}

void CloseFile(int file) { close(file); }

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::optional<std::tm> LocalTime(std::int64_t moment) {
  const auto seconds = static_cast<std::time_t>(moment);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return std::nullopt;
  }
  return local;
}

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace halvecote::platform
