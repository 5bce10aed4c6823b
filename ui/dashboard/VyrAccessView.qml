import QtQuick
import QtQuick.Layouts
import VYR.Common
import VYR.Dashboard

ColumnLayout {
    id: root

    required property int level
    required property bool serverRunning
    // Why the level may not outlast a quit; empty while it will.
    property string notice
    readonly property bool isOff: level === 0
    readonly property var levelHues: [[0, 0, 0.3], [0.35, 0.85, 0.9], [0.52, 0.9, 1], [0.14, 0.9, 1], [0.07, 0.95, 1], [0, 0.9, 1]]
    readonly property color levelColor: Qt.hsva(levelHues[level][0], levelHues[level][1], levelHues[level][2], 1)

    signal levelChosen(int chosen)
    signal killSwitch

    spacing: 16

    Item {
        implicitWidth: 340
        implicitHeight: 340
        Layout.alignment: Qt.AlignHCenter

        Halo {
            anchors.fill: parent
            color: root.levelColor
            blurRadius: 30

            Behavior on color {
                ColorAnimation {
                    duration: 300
                    easing.type: Easing.OutCubic
                }
            }
        }

        ButtonBase {
            id: sphereButton

            anchors.centerIn: parent
            width: 280
            height: 280
            // The capsule below does the same for the keyboard.
            focusPolicy: Qt.NoFocus
            hoverEnabled: false
            background: null
            // What a tap on it does.
            Accessible.name: root.isOff ? "Connect" : "Kill switch"
            onClicked: root.killSwitch()

            containmentMask: QtObject {
                function contains(point: point): bool {
                    const radius = sphereButton.width / 2;
                    return Math.hypot(point.x - radius, point.y - radius) <= radius;
                }
            }

            contentItem: VyrRenderer {
                id: sphere

                opacity: root.isOff ? 0.3 : 1

                Behavior on opacity {
                    NumberAnimation {
                        duration: 200
                        easing.type: Easing.OutCubic
                    }
                }
            }
        }

        Column {
            anchors.centerIn: parent
            spacing: 2

            Label {
                id: number

                anchors.horizontalCenter: parent.horizontalCenter
                text: root.isOff ? "OFF" : root.level
                color: Theme.white(0.85)
                font.family: Theme.rounded
                font.pixelSize: 48
                font.weight: Font.Bold
                // Heard as it reads, with the name below it.
                Accessible.name: root.isOff ? text : `${text} ${Gateway.shortName(root.level)}`

                background: TextGlow {
                    text: number.text
                    font: number.font
                    color: Theme.fade(root.levelColor, 0.5)
                    blurRadius: 8
                }
            }

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Gateway.shortName(root.level)
                color: Theme.white(0.5)
                font.family: Theme.monospaced
                font.pixelSize: 13
                font.weight: Font.DemiBold
                Accessible.ignored: true
            }
        }

        Ticker {
            interval: 50
            onTriggered: sphere.audioLevels = AccessRules.simulatedLevels(root.isOff, root.serverRunning)
        }
    }

    Label {
        text: Gateway.summary(root.level)
        verticalAlignment: Text.AlignVCenter
        color: Theme.white(0.4)
        font.pixelSize: 11
        font.weight: Font.Medium
        Layout.preferredHeight: 18
        Layout.alignment: Qt.AlignHCenter
    }

    RainbowAccessSlider {
        level: root.level
        confirmingFull: fullAccessAlert.visible
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        onLevelSelected: selected => selected === Gateway.fullAccess ? fullAccessAlert.open() : root.levelChosen(selected)
    }

    FailureLine {
        text: root.notice
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
    }

    PlainButton {
        id: capsule

        readonly property color tint: root.isOff ? Theme.cyan : Theme.red

        text: root.isOff ? "CONNECT" : "KILL SWITCH"
        symbol: root.isOff ? "bolt.fill" : "power"
        symbolSize: 11
        spacing: 6
        horizontalPadding: 20
        verticalPadding: 8
        radius: height / 2
        color: Theme.white(1)
        fill: Theme.fade(tint, 0.7)
        font.family: Theme.monospaced
        font.pixelSize: 10
        font.weight: Font.Bold
        Layout.alignment: Qt.AlignHCenter
        onClicked: root.killSwitch()

        Behavior on fill {
            ColorAnimation {
                duration: 200
                easing.type: Easing.OutCubic
            }
        }

        CapsuleGlow {
            anchors.fill: parent
            z: -2
            color: Theme.fade(capsule.tint, 0.3)
        }
    }

    Alert {
        id: fullAccessAlert

        title: "Enable Full Access?"
        message: "This gives LLMs unrestricted access to your system including shell commands with no filtering. Use with extreme caution."
        destructiveTitle: "Enable Full Access"
        onConfirmed: root.levelChosen(Gateway.fullAccess)
    }
}
