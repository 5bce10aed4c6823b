pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VYR.Common
import VYR.Dashboard

ScrollColumn {
    Accessible.name: "Sessions"

    SessionsModel {
        id: sessions
    }

    RowLayout {
        ScreenTitle {
            title: "Sessions"
            subtitle: "Conversation history from connected clients"
        }

        Label {
            text: `${sessions.count} messages`
            color: Theme.white(0.3)
            font.family: Theme.monospaced
            font.pixelSize: 11
        }
    }

    Column {
        id: list

        visible: sessions.count > 0
        spacing: 4
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.bottomMargin: 20

        Repeater {
            model: sessions.messages

            MessageRow {
                width: list.width
            }
        }
    }

    ColumnLayout {
        visible: sessions.count === 0
        spacing: 12
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 60

        SymbolImage {
            name: "bubble.left.and.bubble.right"
            size: 36
            color: Theme.white(0.1)
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            text: "No conversations yet"
            color: Theme.white(0.3)
            font.pixelSize: 13
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            text: "Messages will appear here when clients connect and chat"
            color: Theme.white(0.2)
            font.pixelSize: 11
        }
    }
}
