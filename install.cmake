# Install rules (cmake --install BUILD --prefix P). Every destination is relative to the prefix,
# so the tree can be moved: the executable finds its help files from its own folder, going up
# from the bin folder to the prefix and into <datadir>/vantiro/help (findHelpDir).
# The decoder plug-in is not installed: an installed viewer decodes JPEG with its own class.

foreach(dir CMAKE_INSTALL_BINDIR CMAKE_INSTALL_DATADIR CMAKE_INSTALL_MANDIR)
    if(IS_ABSOLUTE "${${dir}}")
        message(WARNING "${dir} is absolute (${${dir}}): the installed tree cannot be moved, "
            "and the viewer finds its help files only at that place")
    endif()
endforeach()

install(TARGETS vantiro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vantiro/help)

install(FILES resources/vantiro.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES resources/vantiro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The desktop entry and the metainfo carry the component id in their names, as software
# centres look them up by it.
install(FILES data/io.github.vantiro.vantiro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/io.github.vantiro.vantiro.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/vantiro.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
