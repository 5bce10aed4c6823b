pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VYR.Common
import VYR.Dashboard

RowLayout {
    // How the focus comes to the current tab, where a dashboard that comes on screen puts it for the keyboard and a
    // screen reader to start from.
    property int focusReason: Qt.OtherFocusReason

    spacing: 0
    Component.onCompleted: tabs.itemAt(dashboard.currentTab).forceActiveFocus(focusReason)

    DashboardModel {
        id: dashboard
    }

    Rectangle {
        color: Theme.windowBackground
        Layout.preferredWidth: 172
        Layout.fillHeight: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            VyrRenderer {
                implicitWidth: 80
                implicitHeight: 80
                scale: 0.6
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
            }

            Label {
                text: "VYR BASE"
                color: Theme.white(0.7)
                font.family: Theme.monospaced
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 3
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.bottomMargin: 16
            }

            Divider {}

            ColumnLayout {
                spacing: 2
                Layout.margins: 8
                Layout.topMargin: 12
                Accessible.role: Accessible.PageTabList

                Repeater {
                    id: tabs

                    model: dashboard.tabs

                    SidebarButton {
                        required property int index
                        required property var modelData

                        text: modelData.title
                        symbol: modelData.icon
                        isSelected: dashboard.currentTab === index
                        onClicked: dashboard.currentTab = index
                    }
                }
            }

            Item {
                Layout.fillHeight: true
            }

            ColumnLayout {
                spacing: 6
                Layout.margins: 12

                Divider {}

                RowLayout {
                    spacing: 6
                    Layout.fillWidth: false
                    Layout.alignment: Qt.AlignHCenter

                    GatewayDot {
                        size: 6
                    }

                    Label {
                        text: AppState.statusSummary
                        color: Theme.white(0.4)
                        font.pixelSize: 10
                        font.weight: Font.Medium
                    }
                }

                OllamaStatus {
                    size: 9
                    Layout.alignment: Qt.AlignHCenter
                }

                VersionLabel {
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }

        Ticker {
            interval: 5000
            onTriggered: {
                AppState.updateSystemStats();
                Gateway.addressChanged();
            }
        }
    }

    Rectangle {
        color: Theme.contentBackground
        Layout.fillWidth: true
        Layout.fillHeight: true

        Loader {
            id: detail

            anchors.fill: parent
            focus: true
            source: ["HomeView.qml", "ModelsView.qml", "SessionsView.qml", "SecurityView.qml", "SettingsView.qml"][dashboard.currentTab]
            onLoaded: fadeIn.restart()

            NumberAnimation {
                id: fadeIn

                target: detail
                property: "opacity"
                from: 0
                to: 1
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }
    }
}
