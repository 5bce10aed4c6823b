pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VYR.Common
import VYR.Dashboard

ColumnLayout {
    id: root

    required property HomeModel model

    spacing: 12

    SectionHeader {
        title: "PAIR DEVICE"
        Layout.fillWidth: true
    }

    ColumnLayout {
        id: activeCode

        visible: PairingManager.pairingActive
        spacing: 12
        Layout.fillWidth: false

        Rectangle {
            visible: code.isValid
            implicitWidth: 120
            implicitHeight: 120
            radius: 8
            color: Theme.white(1)
            Layout.alignment: Qt.AlignHCenter
            Accessible.role: Accessible.Graphic
            Accessible.name: "Pairing QR code"

            QRCodeImage {
                id: code

                anchors.fill: parent
                smooth: false
                text: PairingManager.qrString
            }
        }

        Label {
            text: PairingManager.pairingCode
            leftPadding: font.letterSpacing
            font.family: Theme.monospaced
            font.pixelSize: 28
            font.weight: Font.Bold
            font.letterSpacing: 6
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            text: "Enter in VYR app → Settings → VYR Base"
            color: Theme.white(0.3)
            font.pixelSize: 10
        }

        PlainButton {
            id: cancel

            text: "Cancel"
            color: Theme.white(0.3)
            font.pixelSize: 11
            // The focus comes here from Generate Code, and so the new code is heard.
            Accessible.description: "Pairing code " + PairingManager.pairingCode
            Layout.alignment: Qt.AlignHCenter
            onClicked: PairingManager.expireCode()
        }
    }

    ColumnLayout {
        id: devices

        visible: !PairingManager.pairingActive
        spacing: 8

        Label {
            visible: text !== ""
            text: PairingManager.offerNotice
            color: Theme.yellow
            font.pixelSize: 11
        }

        BorderedButton {
            id: generateCode

            enabled: AppState.serverRunning
            text: "Generate Code"
            symbol: "iphone.radiowaves.left.and.right"
            onClicked: root.model.generateCode()
        }

        Repeater {
            id: deviceRows

            model: root.model.devices

            Panel {
                id: device

                required property string deviceId
                required property string name
                required property bool online

                horizontalPadding: 8
                verticalPadding: 3
                radius: 4
                color: Theme.white(0.03)
                Layout.fillWidth: true

                contentItem: RowLayout {
                    spacing: 6

                    SymbolLabel {
                        symbol: "iphone"
                        symbolSize: 10
                        symbolColor: Theme.white(0.3)
                        text: device.name
                        color: Theme.white(0.6)
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        Layout.fillWidth: true
                    }

                    Dot {
                        visible: device.online
                        color: Theme.green
                        Accessible.role: Accessible.Indicator
                        Accessible.name: "Online"
                    }

                    PlainButton {
                        help: "Unpair"
                        symbol: "xmark.circle"
                        symbolSize: 10
                        color: Theme.fade(Theme.red, 0.4)
                        Accessible.description: device.name
                        onClicked: PairingManager.unpair(device.deviceId)
                    }
                }
            }
        }
    }

    // The keyboard stays with the panel when its form changes and when a device goes.
    FocusKeeper {
        watched: devices
        successor: cancel
    }

    FocusKeeper {
        watched: activeCode
        successor: generateCode
    }

    FocusKeeper {
        watched: deviceRows
        successor: generateCode
    }
}
