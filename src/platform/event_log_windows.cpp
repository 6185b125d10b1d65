// windows.h would otherwise define min and max as macros, and much that is never used.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

#include "base/unicode.hpp"
#include "platform/event_log.hpp"

namespace halvecote::platform {

namespace {

WORD EventType(EventLevel level) {
  switch (level) {
    case EventLevel::kInformation:
      return EVENTLOG_INFORMATION_TYPE;
    case EventLevel::kWarning:
      return EVENTLOG_WARNING_TYPE;
    case EventLevel::kError:
      return EVENTLOG_ERROR_TYPE;
  }
  return EVENTLOG_ERROR_TYPE;
}

// The system's words for a Windows error code, as UTF-8 on one line.
std::string WindowsErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string wide;
  if (size > 0 && text != nullptr) {
    wide.assign(text, text + size);
  }
  LocalFree(text);
  // The system's messages end in CR LF, and a few hold one inside.
  while (!wide.empty() && (wide.back() == u'\n' || wide.back() == u'\r' || wide.back() == u' ')) {
    wide.pop_back();
  }
  for (char16_t& c : wide) {
    c = c == u'\r' || c == u'\n' ? u' ' : c;
  }
  if (wide.empty()) {
    return "Windows error " + std::to_string(error);
  }
  return Utf16ToUtf8(wide);
}

}  // namespace

std::optional<std::string> SystemEventLog::Write(const LogEvent& event) {
  std::string details;
  for (std::size_t i = 0; i < event.lines.size(); ++i) {
    details.append(i == 0 ? "" : "\r\n").append(event.lines[i]);
  }
  const std::optional<std::u16string> wide = Utf8ToUtf16(details);
  if (!wide) {
    return "the event's text is no UTF-8";
  }
  const std::wstring text(wide->begin(), wide->end());
  // The source needs no registration to be written to: without the MSI's, Event Viewer shows
  // the details alone, saying that it has no description for the ID.
  HANDLE source = RegisterEventSourceW(nullptr, L"halvecote-check");
  if (source == nullptr) {
    return WindowsErrorText(GetLastError());
  }
  const wchar_t* strings[] = {text.c_str()};
  std::optional<std::string> failure;
  if (!ReportEventW(source, EventType(event.level), 0, event.id, nullptr, 1, 0, strings, nullptr)) {
    failure = WindowsErrorText(GetLastError());
  }
  DeregisterEventSource(source);
  return failure;
}

}  // namespace halvecote::platform
