pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import VYR.Common
import VYR.Dashboard

// Only says which level was picked: whoever shows it decides what becomes of that.
T.Control {
    id: root

    required property int level
    // While the user is being asked, a drag that is still going on changes nothing.
    required property bool confirmingFull
    readonly property color levelColor: Theme.levelColor(level)

    // As a slider has them, for a screen reader.
    readonly property int value: level
    readonly property int from: 0
    readonly property int to: Gateway.levelCount - 1

    signal levelSelected(int selected)

    function step(by: int) {
        if (level + by >= 0 && level + by < Gateway.levelCount)
            levelSelected(level + by);
    }

    implicitHeight: 48
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Slider
    Accessible.name: "Access level"
    Accessible.description: Gateway.shortName(level)
    Accessible.onIncreaseAction: step(1)
    Accessible.onDecreaseAction: step(-1)
    Keys.onRightPressed: step(1)
    Keys.onUpPressed: step(1)
    Keys.onLeftPressed: step(-1)
    Keys.onDownPressed: step(-1)
    Keys.onPressed: event => {
        event.accepted = event.key === Qt.Key_Home || event.key === Qt.Key_End;
        if (event.accepted)
            levelSelected(event.key === Qt.Key_Home ? from : to);
    }

    CapsuleGlow {
        anchors.centerIn: parent
        width: parent.width - 28
        height: 8
        blurRadius: 2
        colors: [Qt.hsva(0, 0, 0.25, 1), Qt.hsva(0.35, 0.7, 0.7, 1), Qt.hsva(0.5, 0.7, 0.7, 1), Qt.hsva(0.15, 0.8, 0.8, 1), Qt.hsva(0.07, 0.85, 0.85, 1), Qt.hsva(0, 0.85, 0.8, 1)]
    }

    CapsuleGlow {
        anchors.centerIn: parent
        width: parent.width - 28
        height: 4
        blurRadius: 0.3
        colors: [Qt.hsva(0, 0, 0.2, 0.6), Qt.hsva(0.35, 0.6, 0.6, 0.6), Qt.hsva(0.5, 0.6, 0.6, 0.6), Qt.hsva(0.15, 0.7, 0.7, 0.6), Qt.hsva(0.07, 0.75, 0.75, 0.6), Qt.hsva(0, 0.75, 0.7, 0.6)]
    }

    Repeater {
        model: Gateway.levelCount

        ButtonBase {
            id: tick

            required property int index
            readonly property bool isCurrent: index === root.level

            x: Math.round(AccessRules.positionOfLevel(index, root.width) - width / 2)
            y: 4
            width: 2 * Math.round(root.width / 12)
            height: root.height
            text: Gateway.shortName(index)
            focusPolicy: Qt.NoFocus
            background: null
            onClicked: root.levelSelected(index)

            Column {
                anchors.centerIn: parent
                spacing: 3

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 2
                    height: tick.isCurrent ? 14 : 8
                    radius: 1
                    color: root.level < tick.index ? Theme.white(0.15) : Theme.fade(Theme.levelColor(tick.index), 0.8)
                }

                Label {
                    text: tick.text
                    color: tick.isCurrent ? root.levelColor : Theme.white(tick.hovered ? 0.6 : 0.25)
                    font.family: Theme.monospaced
                    font.pixelSize: 8
                    font.weight: tick.isCurrent ? Font.Bold : Font.Medium
                    Accessible.ignored: true
                }
            }
        }
    }

    Dot {
        id: thumb

        // As a level, so that it follows a change of the width at once.
        property real stop: root.level
        // How far a drag has taken it from there.
        property real dragOffset: 0

        function dragTo(position: real) {
            const x = Math.max(Math.min(position, root.width - 14), 14);
            const nearest = AccessRules.levelFromPosition(x, root.width);
            if (nearest !== root.level)
                root.levelSelected(nearest);
            dragOffset = x - AccessRules.positionOfLevel(root.level, root.width);
        }

        x: Math.round(AccessRules.positionOfLevel(stop, root.width) + dragOffset - size / 2)
        y: root.height / 2 - 6 - size / 2
        size: 20
        color: root.levelColor

        Behavior on stop {
            enabled: !grip.pressed

            NumberAnimation {
                duration: 300
                easing.type: Easing.OutCubic
            }
        }

        NumberAnimation {
            id: settle

            target: thumb
            property: "dragOffset"
            to: 0
            duration: 200
            easing.type: Easing.OutCubic
        }

        CapsuleGlow {
            anchors.fill: parent
            z: -1
            color: Theme.fade(root.levelColor, 0.6)
        }

        Rectangle {
            anchors.fill: parent
            anchors.margins: -1
            radius: width / 2
            color: Theme.clear
            border.color: Theme.white(grip.containsMouse ? 0.55 : 0.3)
            border.width: 1.5

            FocusRing {
                visible: root.visualFocus
                cornerRadius: parent.radius
            }
        }

        MouseArea {
            id: grip

            anchors.fill: parent
            enabled: !root.confirmingFull
            hoverEnabled: true
            preventStealing: true
            onPressedChanged: pressed ? settle.stop() : settle.start()
            onPressed: root.forceActiveFocus(Qt.MouseFocusReason)
            onPositionChanged: mouse => {
                if (pressed && !root.confirmingFull)
                    thumb.dragTo(mapToItem(root, mouse.x, 0).x);
            }
        }
    }
}
