pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VYR.Common

ColumnLayout {
    id: root

    signal openDashboard
    // The user has been sent elsewhere.
    signal done

    width: 260
    spacing: 0

    RowLayout {
        spacing: 10
        Layout.margins: 14
        Layout.topMargin: 10
        Layout.bottomMargin: 10

        VyrRenderer {
            implicitWidth: 28
            implicitHeight: 28
        }

        ColumnLayout {
            spacing: 2

            Label {
                text: "VYR BASE"
                color: Theme.white(0.8)
                font.family: Theme.monospaced
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 1
            }

            RowLayout {
                spacing: 4

                GatewayDot {}

                Label {
                    text: AppState.statusSummary
                    color: Theme.white(0.4)
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    Layout.fillWidth: true
                }
            }
        }

        VersionLabel {}
    }

    Divider {}

    Row {
        id: levelDots

        spacing: 10
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 10
        Layout.bottomMargin: 10

        Repeater {
            model: Gateway.levelCount

            LevelDot {
                required property int index

                level: index
                currentLevel: Gateway.level
                onClicked: Gateway.level = level
            }
        }
    }

    FailureLine {
        text: AppState.accessLevelNotice
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.bottomMargin: 8
    }

    Divider {}

    ColumnLayout {
        visible: AppState.serverRunning
        spacing: 5
        Layout.margins: 14
        Layout.topMargin: 8
        Layout.bottomMargin: 8

        MenuInfoLine {
            label: "Address"
            value: Gateway.address
        }

        MenuInfoLine {
            label: "Level"
            value: Gateway.levelText
        }

        MenuInfoLine {
            visible: Gateway.connectedClients > 0
            label: "Clients"
            value: Gateway.connectedClients
        }

        MenuInfoLine {
            label: "Requests"
            value: `${Gateway.totalRequests} (${Gateway.blockedRequests} blocked)`
        }
    }

    Divider {
        visible: AppState.serverRunning
    }

    ColumnLayout {
        spacing: 2
        Layout.margins: 4

        MenuBarAction {
            text: "Open Dashboard"
            symbol: "rectangle.grid.1x2.fill"
            tint: Theme.white(1)
            onClicked: {
                root.openDashboard();
                root.done();
            }
        }

        MenuBarAction {
            visible: AppState.serverRunning
            text: "Open Web Chat"
            symbol: "globe"
            tint: Theme.cyan
            onClicked: {
                Gateway.openWebChat();
                root.done();
            }
        }

        MenuBarAction {
            id: killSwitch

            visible: !Gateway.isOff
            text: "KILL SWITCH"
            symbol: "power"
            tint: Theme.red
            onClicked: AppState.killSwitch()
        }

        // To the levels, where the one that is now current says what the switch did.
        FocusKeeper {
            watched: killSwitch
            successor: levelDots
        }
    }

    Divider {}

    RowLayout {
        Layout.margins: 14
        Layout.topMargin: 8
        Layout.bottomMargin: 8

        OllamaStatus {}

        Spacer {}

        PlainButton {
            text: "Quit"
            color: Theme.white(0.3)
            font.pixelSize: 10
            onClicked: Qt.quit()
        }
    }

    Ticker {
        visible: false
        interval: 5000
        onTriggered: Gateway.addressChanged()
    }
}
