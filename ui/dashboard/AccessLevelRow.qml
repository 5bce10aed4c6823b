import QtQuick
import QtQuick.Layouts
import VYR.Common

ButtonBase {
    id: root

    required property int level
    readonly property bool isActive: level === Gateway.level
    readonly property color tint: Theme.levelColor(level)
    // Full access is granted only by the alert on the Home screen.
    readonly property bool canBeChosen: level !== Gateway.fullAccess

    text: Gateway.shortName(level)
    horizontalPadding: 12
    verticalPadding: 6
    radius: 4
    fill: Theme.white(isActive ? 0.04 : 0)
    // Told to a screen reader, not shown: the row still tells when full access is on.
    enabled: canBeChosen
    opacity: 1
    Layout.fillWidth: true
    isChosen: isActive
    accessibleRole: Accessible.RadioButton
    onClicked: Gateway.level = level

    Behavior on fill {
        ColorAnimation {}
    }

    contentItem: RowLayout {
        spacing: 10

        Dot {
            size: 10
            color: Theme.fade(root.tint, root.isActive ? 1 : 0.2)

            Behavior on color {
                ColorAnimation {}
            }
        }

        Label {
            text: root.level
            horizontalAlignment: Text.AlignHCenter
            color: Theme.white(0.6)
            font.family: Theme.monospaced
            font.weight: Font.Bold
            Layout.preferredWidth: 16
        }

        Label {
            text: root.text
            color: root.isActive ? root.tint : Theme.white(0.4)
            font.family: Theme.monospaced
            font.weight: Font.DemiBold
            Layout.preferredWidth: 50
            Accessible.ignored: true
        }

        Label {
            text: Gateway.summary(root.level)
            color: Theme.white(0.3)
            font.pixelSize: 11
            Layout.fillWidth: true
        }

        Badge {
            visible: root.isActive
            text: "ACTIVE"
            color: root.tint
            fill: Theme.fade(root.tint, 0.15)
            font.pixelSize: 9
        }
    }
}
