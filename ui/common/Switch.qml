import QtQuick
import QtQuick.Templates as T
import VYR.Common

// Its label, then the switch.
T.Switch {
    id: root

    property color tint: Theme.accent
    property color color: Theme.white(0.6)

    implicitWidth: implicitContentWidth + rightPadding
    implicitHeight: implicitIndicatorHeight
    rightPadding: implicitIndicatorWidth + 8
    hoverEnabled: true
    opacity: enabled ? 1 : Theme.disabledOpacity
    font.pixelSize: 12
    Accessible.name: text
    containmentMask: TargetArea {
        drawn: Qt.rect(0, 0, root.width, root.height)
    }

    contentItem: Label {
        text: root.text
        verticalAlignment: Text.AlignVCenter
        color: root.color
        font.pixelSize: root.font.pixelSize
        Accessible.ignored: true
    }

    indicator: Surface {
        x: root.width - width
        implicitWidth: 32
        implicitHeight: 18
        radius: 9
        color: root.checked ? root.tint : Theme.white(0.14)
        borderColor: Theme.white(root.hovered ? 0.25 : 0.06)

        Dot {
            x: 2 + root.visualPosition * (parent.width - size - 4)
            y: 2
            size: 14
            color: Theme.white(root.down ? 0.75 : 0.92)

            Behavior on x {
                enabled: !root.down

                NumberAnimation {
                    duration: 120
                    easing.type: Easing.OutCubic
                }
            }
        }

        FocusRing {
            visible: root.visualFocus
            cornerRadius: 9
        }
    }
}
