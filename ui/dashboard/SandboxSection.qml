pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VYR.Common
import VYR.Dashboard

ColumnLayout {
    spacing: 24

    SecurityModel {
        id: security
    }

    SectionHeader {
        title: "SANDBOX PATHS"
    }

    ColumnLayout {
        visible: paths.count > 0
        spacing: 2

        Repeater {
            id: paths

            model: security.sandboxPaths

            SandboxPathRow {
                required property string path

                isRemovable: true
                onRemoveRequested: security.removePath(path)
            }
        }

        FocusKeeper {
            watched: paths
        }
    }

    RowLayout {
        spacing: 8

        Field {
            id: newPath

            placeholderText: "Add path..."
            Layout.fillWidth: true
        }

        PlainButton {
            help: "Add path"
            symbol: "plus.circle"
            color: Theme.fade(Theme.cyan, 0.6)
            onClicked: {
                security.addPath(newPath.text);
                newPath.clear();
            }
        }
    }
}
