import QtQuick
import QtQuick.Layouts
import VYR.Common
import VYR.Dashboard

ColumnLayout {
    spacing: 24

    ServerSettings {
        id: server
    }

    SectionHeader {
        title: "SERVER"
    }

    ColumnLayout {
        spacing: 6

        RowLayout {
            spacing: 8

            Label {
                text: "Port:"
                color: Theme.white(0.5)
                Accessible.ignored: true
            }

            Field {
                id: port

                implicitWidth: 70
                text: server.portText
                font.pixelSize: 12
                font.weight: Font.Medium
                Accessible.name: "Port:"
                onTextEdited: server.portText = text
                onAccepted: server.applyPort()
            }

            SymbolLabel {
                visible: server.portNeedsRestart
                symbol: "arrow.triangle.2.circlepath"
                symbolSize: 9
                text: "Restart to apply"
                color: Theme.fade(Theme.orange, 0.7)
                font.pixelSize: 10
            }

            BorderedButton {
                id: restart

                visible: server.portNeedsRestart
                text: "Restart Now"
                font.pixelSize: 10
                onClicked: server.restart()
            }

            // Once the restart has applied the port.
            FocusKeeper {
                watched: restart
                successor: port
            }

            Label {
                visible: !server.portNeedsRestart
                text: "Default: 4200"
                color: Theme.white(0.2)
                font.pixelSize: 10
            }
        }

        FailureLine {
            text: AppState.listenError && "Not listening: " + AppState.listenError
        }
    }

    ColumnLayout {
        spacing: 6

        Switch {
            text: "Launch at login"
            checked: server.launchAtLogin
            onToggled: server.setLaunchAtLogin(checked)
        }

        FailureLine {
            text: server.launchAtLoginFailure
        }
    }
}
