import QtQuick
import QtQuick.Layouts
import VYR.Common
import VYR.Setup

Rectangle {
    id: root

    property bool hasReadEnough: false

    signal accepted

    color: Theme.firstRunBackground

    Agreement {
        id: agreement
    }

    // Judged by what has been drawn: while the screen is still being laid out, the end may seem to be in view.
    Connections {
        target: root.Window.window
        enabled: !root.hasReadEnough

        function onFrameSwapped() {
            root.hasReadEnough = endMarker.mapToItem(box, 0, endMarker.height).y <= box.height;
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: 520
        height: 560
        spacing: 0

        VyrRenderer {
            implicitWidth: 64
            implicitHeight: 64
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
        }

        Label {
            text: "License Agreement"
            font.pixelSize: 20
            font.weight: Font.Bold
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
        }

        Label {
            text: "Please read before using VYR Base"
            color: Theme.white(0.4)
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            Layout.bottomMargin: 16
        }

        Divider {}

        ScrollColumn {
            id: box

            focus: true
            spacing: 0
            horizontalMargin: 16
            verticalMargin: 14
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 20
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            Accessible.name: "Agreement"
            // Where a screen reader is when Accept cannot be used yet, which therefore cannot take the focus.
            Accessible.description: root.hasReadEnough ? "" : "Scroll to the end of the agreement, with End for instance, to accept it"

            background: Rectangle {
                color: Theme.white(0.02)
                radius: 6
            }

            Paragraph {
                text: agreement.text
                color: Theme.white(0.5)
                font.family: Theme.monospaced
                font.pixelSize: 11
            }

            Item {
                id: endMarker

                implicitHeight: 1
                Layout.fillWidth: true
            }
        }

        Divider {}

        // Heard when it shows: the focus is still in the agreement.
        Item {
            visible: root.hasReadEnough
            Accessible.role: Accessible.Notification
            Accessible.name: "You can accept the agreement now"
        }

        SymbolLabel {
            symbol: "eye.slash"
            symbolColor: Theme.green
            text: "VYR Base collects zero data. Everything stays on your device."
            color: Theme.white(0.4)
            font.pixelSize: 11
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 14
        }

        RowLayout {
            spacing: 16
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 14
            Layout.bottomMargin: 20

            BorderedButton {
                text: "Decline"
                horizontalPadding: 20
                verticalPadding: 8
                radius: 6
                color: Theme.white(0.5)
                font.pixelSize: 13
                onClicked: Qt.quit()
            }

            PlainButton {
                enabled: root.hasReadEnough
                text: "Accept"
                Accessible.description: enabled ? "" : "Read the agreement to the end to accept it"
                horizontalPadding: 24
                verticalPadding: 8
                radius: 6
                color: Theme.black
                fill: Theme.cyan
                font.pixelSize: 13
                font.weight: Font.DemiBold
                onClicked: {
                    agreement.accept();
                    root.accepted();
                }
            }
        }
    }
}
