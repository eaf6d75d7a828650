# `make install` (cmake --install): the command and the library it loads,
# the CUPS backend and PPD, the agent's systemd user unit and XDG autostart
# entry. CUPS looks for backends and PPDs in fixed system folders, so these
# two destinations do not follow the prefix (DESTDIR still applies).
include(GNUInstallDirs)
set(QP_CUPS_SERVERBIN "/usr/lib/cups" CACHE PATH "CUPS's program folder (cups-config --serverbin)")
set(QP_CUPS_PPD_DIR "/usr/share/ppd/quillpress" CACHE PATH "Folder of the queue's PPD")
set(QP_XDG_AUTOSTART_DIR "/etc/xdg/autostart" CACHE PATH "Folder of the XDG autostart entries")
set(QP_INSTALL_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}")

install(TARGETS quillpress RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# `quillpress` looks for the library in ../lib beside its folder.
install(TARGETS QuillpressUtils LIBRARY DESTINATION lib)
# Mode 0700: cupsd runs such a backend as root, which it needs to reach the
# job owner's agent (its folder is the owner's alone) and spool folder.
install(PROGRAMS $<TARGET_FILE:quillpress_backend> DESTINATION ${QP_CUPS_SERVERBIN}/backend RENAME quillpress
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
install(FILES ${PROJECT_SOURCE_DIR}/printer/quillpress.ppd DESTINATION ${QP_CUPS_PPD_DIR})
configure_file(${PROJECT_SOURCE_DIR}/printer/quillpress-agent.service.in
               ${PROJECT_BINARY_DIR}/printer/quillpress-agent.service @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/printer/quillpress-agent.desktop.in
               ${PROJECT_BINARY_DIR}/printer/quillpress-agent.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/printer/quillpress-agent.service
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
install(FILES ${PROJECT_BINARY_DIR}/printer/quillpress-agent.desktop DESTINATION ${QP_XDG_AUTOSTART_DIR})
