# Installation of the console and its tools, the desktop integration files, man pages and the
# Debian package (cpack -G DEB). Included once from the top-level CMakeLists.txt.

include(GNUInstallDirs)

set(TAVOREL_APP_ID com.corvane.Tavorel)
set(TAVOREL_COMMAND_TOOLS tavorel-gsm tavorel-pdu tavorel-modemsim tavorel-msgserver tavorel-msgclient)
install(TARGETS tavorel ${TAVOREL_COMMAND_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(data ${PROJECT_SOURCE_DIR}/data)
configure_file(${data}/${TAVOREL_APP_ID}.metainfo.xml ${PROJECT_BINARY_DIR}/${TAVOREL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${data}/${TAVOREL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/${TAVOREL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${data}/icons/${TAVOREL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Generated files are built with the product, not in sanitizer or fuzzer builds, which are
# never installed.
set(generated_files "")
if(NOT TAVOREL_SANITIZE AND NOT TAVOREL_FUZZ)
  # PNG sizes of the icon, drawn from the one SVG.
  find_program(RSVG_CONVERT rsvg-convert)
  if(RSVG_CONVERT)
    foreach(size 16 24 32 48 64 128 256)
      set(png ${PROJECT_BINARY_DIR}/icons/${size}/${TAVOREL_APP_ID}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${data}/icons/${TAVOREL_APP_ID}.svg
        DEPENDS ${data}/icons/${TAVOREL_APP_ID}.svg VERBATIM)
      list(APPEND generated_files ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  else()
    message(STATUS "rsvg-convert not found: the PNG icons are not built (scripts/deps.sh installs it)")
  endif()

  # Man pages of the command-line tools, from their --help (Debian wants them compressed).
  find_program(HELP2MAN help2man)
  find_program(GZIP gzip)
  if(HELP2MAN AND GZIP)
    set(summary_tavorel-gsm "the Tavorel modem drivers from the command line")
    set(summary_tavorel-pdu "decode and build SMS PDUs")
    set(summary_tavorel-modemsim "a simulated GSM modem on a virtual serial port")
    set(summary_tavorel-msgserver "reference message server of the Tavorel server link")
    set(summary_tavorel-msgclient "headless client of the Tavorel server link")
    foreach(tool IN LISTS TAVOREL_COMMAND_TOOLS)
      set(page ${PROJECT_BINARY_DIR}/man/${tool}.1)
      add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
                --name=${summary_${tool}} --output=${page} $<TARGET_FILE:${tool}>
        COMMAND ${GZIP} -9nf ${page}
        DEPENDS ${tool} VERBATIM)
      list(APPEND generated_files ${page}.gz)
      install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
  else()
    message(STATUS "help2man not found: the man pages are not built (scripts/deps.sh installs it)")
  endif()
endif()
add_custom_target(tavorel_install_files ALL DEPENDS ${generated_files})

# Debian package: dependencies come from what the binaries link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavorel)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_CONTACT "Tavorel maintainers <maintainers@tavorel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SMS console for a GSM modem on a serial port")
set(CPACK_PACKAGE_DESCRIPTION "Tavorel sends and receives SMS through a GSM modem or phone on a \
serial port, with two modem drivers, a time-stamped event list and a client of a remote message \
server. Command-line tools: a simulated modem, a PDU codec, a headless modem client, and the \
message server and client.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
