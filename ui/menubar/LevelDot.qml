import QtQuick
import QtQuick.Layouts
import VYR.Common

ButtonBase {
    id: root

    required property int level
    required property int currentLevel
    readonly property bool isCurrent: level === currentLevel

    // Full access is never granted from the menu.
    enabled: level !== Gateway.fullAccess
    leftInset: -4
    rightInset: -4
    topInset: -4
    bottomInset: -2
    isChosen: isCurrent
    accessibleRole: Accessible.RadioButton
    Accessible.name: `${level} — ${Gateway.shortName(level)}`

    contentItem: ColumnLayout {
        spacing: 3

        Dot {
            size: 14
            color: Theme.fade(Theme.levelColor(root.level), root.currentLevel < root.level ? 0.12 : 1)

            Behavior on color {
                ColorAnimation {}
            }

            Rectangle {
                anchors.fill: parent
                anchors.margins: -1
                visible: root.isCurrent
                radius: width / 2
                color: Theme.clear
                border.color: Theme.white(0.6)
                border.width: 1.5
            }
        }

        Label {
            text: root.level
            color: Theme.white(root.isCurrent ? 1 : 0.2)
            font.family: Theme.monospaced
            font.pixelSize: 8
            font.weight: Font.Bold
            Layout.alignment: Qt.AlignHCenter
            Accessible.ignored: true
        }
    }
}
