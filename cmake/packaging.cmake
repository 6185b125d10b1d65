# Install layout, manual page, Windows version resource and CPack packages.
#
# Off Windows the layout is the usual one (GNUInstallDirs): the program in bin/, the manual
# page in share/man/man1/, README, examples, copyright and changelog in
# share/doc/halvecote-check/, the alert rules and the Alertmanager configuration in
# share/halvecote-check/ (minimal systems drop share/doc/), the fleet's systemd service and
# timer in lib/systemd/system/, and an empty policy folder when the program reads one of its
# own (the package's /etc/halvecote/). On Windows everything lies flat in one folder, which
# the ZIP holds: the .exe, README.txt (the Windows README), the alert rules and examples\.
include(GNUInstallDirs)

set(HALVECOTE_SUMMARY "check anti-malware status against desired values")
set(HALVECOTE_PACKAGE_MAINTAINER "halvecote-check maintainers <maintainers@users.noreply.c-seed-420b4446.example>"
    CACHE STRING "Maintainer field of the Debian package")
# Where an administrator gets help: the MSI's Add/Remove Programs entry links to it. Without a
# web site of its own the project is reached by mail at the maintainers' address.
string(REGEX MATCH "<[^>]*>" _halvecote_maintainer_address "${HALVECOTE_PACKAGE_MAINTAINER}")
string(REGEX REPLACE "^<(.*)>$" "mailto:\\1" _halvecote_maintainer_address
       "${_halvecote_maintainer_address}")
set(HALVECOTE_PACKAGE_HELP_URL "${_halvecote_maintainer_address}"
    CACHE STRING "Help and information link of the Windows installer's Add/Remove Programs entry")

if(WIN32)
  # The Properties dialog of the .exe shows these; the numbers come from project(VERSION).
  enable_language(RC)
  if(PROJECT_VERSION_TWEAK STREQUAL "")
    set(HALVECOTE_VERSION_TWEAK 0)
  else()
    set(HALVECOTE_VERSION_TWEAK ${PROJECT_VERSION_TWEAK})
  endif()
  configure_file(cmake/halvecote-check.rc.in generated/halvecote-check.rc @ONLY)
  target_sources(halvecote-check PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/halvecote-check.rc)

  # The message table that Event Viewer shows --event-log's events with: windmc, of the
  # binutils beside the resource compiler, makes a resource script of it and its binary, both in
  # generated/, which is on the resource compiler's include path.
  get_filename_component(_halvecote_rc_dir ${CMAKE_RC_COMPILER} DIRECTORY)
  get_filename_component(_halvecote_rc_name ${CMAKE_RC_COMPILER} NAME)
  string(REGEX REPLACE "windres(\\.exe)?$" "windmc" _halvecote_mc_name "${_halvecote_rc_name}")
  find_program(HALVECOTE_WINDMC NAMES ${_halvecote_mc_name} windmc HINTS ${_halvecote_rc_dir}
               REQUIRED)
  set(_halvecote_events_mc ${PROJECT_SOURCE_DIR}/src/report/event_messages.mc)
  set(_halvecote_events_rc ${CMAKE_CURRENT_BINARY_DIR}/generated/event_messages.rc)
  add_custom_command(
    OUTPUT ${_halvecote_events_rc} ${CMAKE_CURRENT_BINARY_DIR}/generated/MSG00409.bin
           ${CMAKE_CURRENT_BINARY_DIR}/generated/event_messages.h
    # -U: the messages in UTF-16, as Event Viewer reads them without a code page.
    COMMAND ${HALVECOTE_WINDMC} -U -h ${CMAKE_CURRENT_BINARY_DIR}/generated
            -r ${CMAKE_CURRENT_BINARY_DIR}/generated ${_halvecote_events_mc}
    DEPENDS ${_halvecote_events_mc}
    VERBATIM)
  set_source_files_properties(${_halvecote_events_rc} PROPERTIES GENERATED TRUE
                              OBJECT_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/generated/MSG00409.bin)
  target_sources(halvecote-check PRIVATE ${_halvecote_events_rc})

  # What the ZIP and the MSI ship is a copy of the program, stripped, then signed when a key is
  # given: packaging/sign.sh, which the build runs every time, and which signs again only when
  # the program or the key changed. It is installed as a plain file, which CPack's stripping
  # leaves alone: stripping a signed program would break its signature.
  if(NOT CMAKE_STRIP)
    message(FATAL_ERROR "no strip program for ${CMAKE_CXX_COMPILER}: the shipped program is stripped")
  endif()
  set(HALVECOTE_SHIPPED_EXE ${CMAKE_CURRENT_BINARY_DIR}/shipped/halvecote-check.exe)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/shipped)
  add_custom_target(halvecote_signed ALL
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/sign.sh --strip ${CMAKE_STRIP}
            $<TARGET_FILE:halvecote-check> ${HALVECOTE_SHIPPED_EXE}
    BYPRODUCTS ${HALVECOTE_SHIPPED_EXE}
    VERBATIM)
  add_dependencies(halvecote_signed halvecote-check)
  install(PROGRAMS ${HALVECOTE_SHIPPED_EXE} DESTINATION .)
  # The project's README is written for Linux too; Windows administrators get their own, under
  # a name that Notepad opens.
  configure_file(packaging/README-windows.txt generated/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/generated/README.txt packaging/halvecote-alerts.yml
          DESTINATION .)

  # The daily task: its definition, in UTF-16 as schtasks /XML reads it, the batch file that it
  # runs, and the script that writes the status dump, signed as the program is.
  string(REGEX REPLACE "[\\/]$" "" HALVECOTE_DATA_FOLDER "${HALVECOTE_DATA_DIR}")
  configure_file(packaging/check.cmd.in generated/check.cmd @ONLY NEWLINE_STYLE CRLF)
  configure_file(packaging/halvecote-check-task.xml.in generated/halvecote-check-task.utf8.xml
                 @ONLY NEWLINE_STYLE CRLF)
  set(HALVECOTE_TASK_XML ${CMAKE_CURRENT_BINARY_DIR}/generated/halvecote-check-task.xml)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/utf16le.sh
                          ${CMAKE_CURRENT_BINARY_DIR}/generated/halvecote-check-task.utf8.xml
                          ${HALVECOTE_TASK_XML}
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/utf16le.sh)
  configure_file(packaging/halvecote-dump.ps1.in generated/halvecote-dump.ps1 @ONLY
                 NEWLINE_STYLE CRLF)
  set(HALVECOTE_SHIPPED_DUMP_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/shipped/halvecote-dump.ps1)
  add_custom_target(halvecote_signed_dump_script ALL
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/sign.sh
            ${CMAKE_CURRENT_BINARY_DIR}/generated/halvecote-dump.ps1 ${HALVECOTE_SHIPPED_DUMP_SCRIPT}
    BYPRODUCTS ${HALVECOTE_SHIPPED_DUMP_SCRIPT}
    VERBATIM)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/generated/check.cmd ${HALVECOTE_TASK_XML}
                ${HALVECOTE_SHIPPED_DUMP_SCRIPT}
          DESTINATION .)

  # Configuration Manager's discovery script, signed as the dump's script is, so that clients
  # whose execution policy asks for a signature run it.
  configure_file(packaging/halvecote-compliance-setting.ps1
                 generated/halvecote-compliance-setting.ps1 @ONLY NEWLINE_STYLE CRLF)
  set(HALVECOTE_SHIPPED_COMPLIANCE_SCRIPT
      ${CMAKE_CURRENT_BINARY_DIR}/shipped/halvecote-compliance-setting.ps1)
  add_custom_target(halvecote_signed_compliance_script ALL
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/sign.sh
            ${CMAKE_CURRENT_BINARY_DIR}/generated/halvecote-compliance-setting.ps1
            ${HALVECOTE_SHIPPED_COMPLIANCE_SCRIPT}
    BYPRODUCTS ${HALVECOTE_SHIPPED_COMPLIANCE_SCRIPT}
    VERBATIM)
  install(FILES ${HALVECOTE_SHIPPED_COMPLIANCE_SCRIPT}
          DESTINATION .)
  set(_halvecote_examples_dir examples)
else()
  install(TARGETS halvecote-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (--strip, or CPack) also drops the compilers' version notes, as
  # Debian's own packages do; plain strip keeps them.
  if(CMAKE_STRIP)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:halvecote-check>\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endif()
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(_halvecote_examples_dir ${CMAKE_INSTALL_DOCDIR}/examples)
  install(FILES packaging/halvecote-alerts.yml packaging/halvecote-alertmanager.yml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/halvecote-check)
  # Installed disabled: nothing enables the timer but the administrator, once the dumps are
  # collected.
  configure_file(packaging/halvecote-fleet.service.in generated/halvecote-fleet.service @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/generated/halvecote-fleet.service
                packaging/halvecote-fleet.timer
          DESTINATION lib/systemd/system)
  # The policy's folder, empty and root's, so that who may write it is settled from the start.
  if(IS_ABSOLUTE "${HALVECOTE_DATA_DIR}" AND HALVECOTE_DATA_DIR MATCHES "/$")
    install(DIRECTORY DESTINATION ${HALVECOTE_DATA_DIR}
            DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  endif()

  # The manual page names the folder the program was built with and where its examples are.
  # In roff a backslash must be written \e and a hyphen meant literally \-.
  string(REPLACE "\\" "\\e" HALVECOTE_DATA_DIR_ROFF "${HALVECOTE_DATA_DIR}")
  string(REPLACE "-" "\\-" HALVECOTE_DATA_DIR_ROFF "${HALVECOTE_DATA_DIR_ROFF}")
  # Inside double quotes in a shell command a backslash is doubled.
  string(REPLACE "\\e" "\\e\\e" HALVECOTE_DATA_DIR_SHELL_ROFF "${HALVECOTE_DATA_DIR_ROFF}")
  string(REPLACE "-" "\\-" HALVECOTE_DOCDIR_ROFF "${CMAKE_INSTALL_FULL_DOCDIR}")
  string(REPLACE "-" "\\-" HALVECOTE_SHAREDIR_ROFF "${CMAKE_INSTALL_FULL_DATADIR}/halvecote-check")
  # The page's example stages the sample files where this build reads them: into a real folder
  # (the package's /etc/halvecote/), or under prefixed names in a scratch folder.
  if(HALVECOTE_DATA_DIR MATCHES "/$")
    set(_halvecote_example_setup [=[
$ mkdir \-p @HALVECOTE_DATA_DIR_ROFF@
$ cp @HALVECOTE_DOCDIR_ROFF@/examples/*.cfg @HALVECOTE_DATA_DIR_ROFF@
]=])
  else()
    set(_halvecote_example_setup [=[
$ mkdir /tmp/halvecote && cd /tmp/halvecote
$ for f in Vantorel.cfg Brenmoor.cfg; do
>   cp @HALVECOTE_DOCDIR_ROFF@/examples/$f "@HALVECOTE_DATA_DIR_SHELL_ROFF@$f"
> done
]=])
  endif()
  string(CONFIGURE "${_halvecote_example_setup}" HALVECOTE_EXAMPLE_SETUP_ROFF @ONLY)
  string(STRIP "${HALVECOTE_EXAMPLE_SETUP_ROFF}" HALVECOTE_EXAMPLE_SETUP_ROFF)
  configure_file(doc/halvecote-check.1.in doc/halvecote-check.1 @ONLY)

  # Manual pages and changelogs are installed compressed, as Debian's policy asks; -n keeps
  # the name and time out of the archive so that builds are reproducible.
  find_program(HALVECOTE_GZIP gzip)
  set(_halvecote_doc_out ${CMAKE_CURRENT_BINARY_DIR}/doc)
  if(HALVECOTE_GZIP)
    add_custom_command(
      OUTPUT ${_halvecote_doc_out}/halvecote-check.1.gz ${_halvecote_doc_out}/changelog.gz
      COMMAND ${HALVECOTE_GZIP} -9nc halvecote-check.1 > halvecote-check.1.gz
      COMMAND ${HALVECOTE_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > changelog.gz
      DEPENDS ${_halvecote_doc_out}/halvecote-check.1 ${PROJECT_SOURCE_DIR}/packaging/changelog
      WORKING_DIRECTORY ${_halvecote_doc_out}
      VERBATIM)
    add_custom_target(halvecote_docs ALL
      DEPENDS ${_halvecote_doc_out}/halvecote-check.1.gz ${_halvecote_doc_out}/changelog.gz)
    install(FILES ${_halvecote_doc_out}/halvecote-check.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${_halvecote_doc_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    install(FILES ${_halvecote_doc_out}/halvecote-check.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES packaging/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The changelog is history, not a second source of the version: its newest entry must be
  # the version being built, so a release cannot ship without one.
  file(STRINGS packaging/changelog _halvecote_changelog_head LIMIT_COUNT 1)
  if(NOT _halvecote_changelog_head MATCHES "^halvecote-check \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog does not start with an entry for version "
                        "${PROJECT_VERSION}: add one at its top")
  endif()
endif()

# examples/run builds from the source tree, so only the sample files are installed. In the
# ZIP every example has CR LF line ends, as Notepad and the product's own tools write them:
# Brenmoor.cfg and Brenmoor.txt have them in the tree already, Vantorel.cfg gets them here.
if(WIN32)
  configure_file(examples/Vantorel.cfg generated/examples/Vantorel.cfg @ONLY NEWLINE_STYLE CRLF)
  set(_halvecote_definition_example ${CMAKE_CURRENT_BINARY_DIR}/generated/examples/Vantorel.cfg)
else()
  set(_halvecote_definition_example examples/Vantorel.cfg)
endif()
install(FILES ${_halvecote_definition_example} examples/Brenmoor.cfg examples/Brenmoor.txt
        DESTINATION ${_halvecote_examples_dir})

# The MSI (`cmake --build --preset windows --target msi`, not built by default: it needs wixl):
# the files of the ZIP, the shipped program among them, installed under
# C:\Program Files\halvecote-check\, and the policy folder. packaging/msi.sh builds it with wixl
# and signs it as sign.sh signs the program.
if(WIN32)
  # A value in an XML attribute.
  string(REPLACE "&" "&amp;" HALVECOTE_MSI_CONTACT "${HALVECOTE_PACKAGE_MAINTAINER}")
  string(REPLACE "<" "&lt;" HALVECOTE_MSI_CONTACT "${HALVECOTE_MSI_CONTACT}")
  string(REPLACE ">" "&gt;" HALVECOTE_MSI_CONTACT "${HALVECOTE_MSI_CONTACT}")
  string(REPLACE "&" "&amp;" HALVECOTE_MSI_HELP_URL "${HALVECOTE_PACKAGE_HELP_URL}")
  string(REPLACE "\"" "&quot;" HALVECOTE_MSI_HELP_URL "${HALVECOTE_MSI_HELP_URL}")
  string(REPLACE "<" "&lt;" HALVECOTE_MSI_HELP_URL "${HALVECOTE_MSI_HELP_URL}")
  # icacls is given the folder without its last separator (HALVECOTE_DATA_FOLDER): a backslash
  # before the closing quote would escape the quote.
  # wixl takes no absolute Source path: the .wxs names its files relative to its own folder,
  # where msi.sh runs wixl.
  set(_halvecote_wxs_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(_halvecote_wxs ${_halvecote_wxs_dir}/halvecote-check.wxs)
  set(_halvecote_msi_inputs)
  foreach(_name_and_file IN ITEMS
      EXE=${HALVECOTE_SHIPPED_EXE}
      README=${CMAKE_CURRENT_BINARY_DIR}/generated/README.txt
      ALERTS=${PROJECT_SOURCE_DIR}/packaging/halvecote-alerts.yml
      COMPLIANCE_SETTING=${HALVECOTE_SHIPPED_COMPLIANCE_SCRIPT}
      DEFINITION_EXAMPLE=${CMAKE_CURRENT_BINARY_DIR}/generated/examples/Vantorel.cfg
      REFERENCE_EXAMPLE=${PROJECT_SOURCE_DIR}/examples/Brenmoor.cfg
      STATUS_EXAMPLE=${PROJECT_SOURCE_DIR}/examples/Brenmoor.txt
      CHECK_CMD=${CMAKE_CURRENT_BINARY_DIR}/generated/check.cmd
      TASK_XML=${HALVECOTE_TASK_XML}
      DUMP_SCRIPT=${HALVECOTE_SHIPPED_DUMP_SCRIPT})
    string(REGEX MATCH "^[^=]*" _name "${_name_and_file}")
    string(REGEX REPLACE "^[^=]*=" "" _file "${_name_and_file}")
    file(RELATIVE_PATH HALVECOTE_MSI_${_name} ${_halvecote_wxs_dir} ${_file})
    list(APPEND _halvecote_msi_inputs ${_file})
  endforeach()
  configure_file(packaging/halvecote-check.wxs.in ${_halvecote_wxs} @ONLY)
  set(_halvecote_msi ${CMAKE_CURRENT_BINARY_DIR}/halvecote-check-${PROJECT_VERSION}-x64.msi)
  add_custom_command(
    OUTPUT ${_halvecote_msi}
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/msi.sh ${_halvecote_wxs} ${PROJECT_VERSION}
            ${_halvecote_msi}
    DEPENDS ${_halvecote_wxs} ${_halvecote_msi_inputs} ${PROJECT_SOURCE_DIR}/packaging/msi.sh
            ${PROJECT_SOURCE_DIR}/packaging/sign.sh halvecote_signed halvecote_signed_dump_script
            halvecote_signed_compliance_script
    VERBATIM)
  add_custom_target(msi DEPENDS ${_halvecote_msi})
endif()

set(CPACK_PACKAGE_NAME halvecote-check)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${HALVECOTE_SUMMARY}")
# Debian shows the description as it stands, so its lines are kept short here.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "halvecote-check reads the status of the anti-malware product installed on a"
  "machine, compares each attribute with a desired value by one of four rules"
  "(integer maximum, exact text, date window, dotted version) and prints a table"
  "of the attributes that are not compliant. Its exit status is their number, so"
  "that a scheduled job can act on it."
  "."
  "A server that collects the status dumps of many machines checks them all in"
  "one run; a systemd timer, disabled until enabled, does that every 15 minutes"
  "for Prometheus, whose alert rules and Alertmanager configuration are in"
  "${CMAKE_INSTALL_FULL_DATADIR}/halvecote-check/.")
set(CPACK_PACKAGE_CONTACT "${HALVECOTE_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HALVECOTE_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION admin)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps finds the libraries a dynamic build needs; a static one needs none.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
