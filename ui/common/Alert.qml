import QtQuick
import QtQuick.Layouts

// Asks before something dangerous is done. The keyboard starts at "Cancel".
Sheet {
    id: root

    required title
    required property string message
    required property string destructiveTitle

    signal confirmed

    width: 320
    padding: 20
    color: Theme.raisedBackground
    onOpened: cancel.forceActiveFocus(Qt.TabFocusReason)

    contentItem: ColumnLayout {
        spacing: 10

        Paragraph {
            text: root.title
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            font.weight: Font.Bold
        }

        Paragraph {
            text: root.message
            horizontalAlignment: Text.AlignHCenter
            color: Theme.white(0.75)
            font.pixelSize: 11
        }

        RowLayout {
            spacing: 8
            Layout.topMargin: 8

            BorderedButton {
                id: cancel

                text: "Cancel"
                verticalPadding: 7
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: root.close()
            }

            BorderedButton {
                text: root.destructiveTitle
                color: Theme.white(1)
                fill: Theme.fade(Theme.red, 0.8)
                verticalPadding: 7
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: {
                    root.close();
                    root.confirmed();
                }
            }
        }
    }
}
