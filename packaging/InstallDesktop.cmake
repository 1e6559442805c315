# Run by `cmake --install`: puts the desktop entry, the icons, the metainfo and the file types
# into the user's XDG data folder, the entry naming the program in the install prefix.

if(BIDLOOM_XDG_DATA_HOME)
    set(data_home "${BIDLOOM_XDG_DATA_HOME}")
elseif(IS_ABSOLUTE "$ENV{XDG_DATA_HOME}")
    # A relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
    set(data_home "$ENV{XDG_DATA_HOME}")
elseif(DEFINED ENV{HOME})
    set(data_home "$ENV{HOME}/.local/share")
else()
    message(FATAL_ERROR "Neither BIDLOOM_XDG_DATA_HOME, XDG_DATA_HOME nor HOME is set")
endif()

file(REAL_PATH "${CMAKE_INSTALL_PREFIX}" prefix)
string(FIND "${prefix}" "\n" newline)
if(NOT newline EQUAL -1)
    message(FATAL_ERROR "A desktop entry cannot name a folder with a line break: ${prefix}")
endif()

# Path= is a plain string: only the backslash is escaped. Exec= is one quoted argument, whose
# quoting escapes " ` $ and \ with a backslash, each then escaped again as a string; % starts a
# field code and is doubled.
string(REPLACE [[\]] [[\\]] BIDLOOM_DESKTOP_PATH "${prefix}")
set(BIDLOOM_DESKTOP_TRY_EXEC "${BIDLOOM_DESKTOP_PATH}/bidloom")
string(REPLACE [[\]] [[\\\\]] exec "${prefix}/bidloom")
foreach(special IN ITEMS [["]] [[`]] [[$]])
    string(REPLACE "${special}" "\\\\${special}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
# The file a file manager opens with the program follows as one more argument.
set(BIDLOOM_DESKTOP_EXEC "\"${exec}\" %f")

set(entry "${BIDLOOM_DESKTOP_WORK_DIR}/${BIDLOOM_APP_ID}.desktop")
configure_file("${BIDLOOM_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL "${entry}" DESTINATION "${data_home}/applications")
file(INSTALL "${BIDLOOM_METAINFO}" DESTINATION "${data_home}/metainfo")
file(INSTALL "${BIDLOOM_MIME}" DESTINATION "${data_home}/mime/packages"
     RENAME "${BIDLOOM_APP_ID}.xml")
# The desktop learns the file types from the database made from the packages; into a staging
# folder (DESTDIR) a package's own trigger makes it where it is installed.
find_program(update_mime_database update-mime-database)
if(update_mime_database AND NOT DEFINED ENV{DESTDIR})
    execute_process(COMMAND "${update_mime_database}" "${data_home}/mime")
endif()
foreach(size IN LISTS BIDLOOM_ICON_SIZES)
    file(INSTALL "${BIDLOOM_ICON_DIR}/${size}.png"
         DESTINATION "${data_home}/icons/hicolor/${size}x${size}/apps"
         RENAME "${BIDLOOM_APP_ID}.png")
endforeach()
file(INSTALL "${BIDLOOM_ICON_SVG}" DESTINATION "${data_home}/icons/hicolor/scalable/apps"
     RENAME "${BIDLOOM_APP_ID}.svg")
