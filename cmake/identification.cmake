# What names a letter outside pcl2txt, in the pcl2txt package: the shared
# MIME type text/x-pcfile-letter, which Debian's shared-mime-info takes up
# by its trigger on /usr/share/mime/packages, and a file(1) magic fragment.
# Debian's file(1) reads only /etc/magic and its compiled database, so the
# fragment goes where Debian keeps packages' magic, /usr/share/file/PACKAGE,
# for `file -m` (or $MAGIC) to name.
install(FILES data/x-pcfile-letter.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  COMPONENT tool)
install(FILES data/pcl2txt.magic RENAME pcl2txt DESTINATION ${CMAKE_INSTALL_DATADIR}/file
  COMPONENT tool)
