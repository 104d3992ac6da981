# The files of a desktop installation, relative to the prefix. Sourced by the
# install and package tests with ID set to the program's desktop id.
ECM_INSTALLED_FILES=(
    bin/ecm
    bin/ecm-export
    bin/ecm-simulator
    "share/applications/$ID.desktop"
    "share/icons/hicolor/scalable/apps/$ID.svg"
    "share/metainfo/$ID.metainfo.xml"
    "share/mime/packages/$ID.xml"
    share/doc/ecm/copyright
    share/man/man1/ecm-export.1.gz
    share/man/man1/ecm-simulator.1.gz
    share/man/man1/ecm.1.gz
)
