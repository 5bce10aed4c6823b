import QtQuick
import QtQuick.Layouts
import VYR.Common

// One of several options, with room for a badge at its end.
ButtonBase {
    id: root

    default property alias badge: row.data
    required property string description
    required property bool isSelected
    required property color tint

    horizontalPadding: 12
    verticalPadding: 8
    radius: 6
    fill: Theme.white(isSelected ? 0.06 : 0.02)
    borderColor: isSelected ? Theme.fade(tint, 0.3) : Theme.clear
    Layout.fillWidth: true
    isChosen: isSelected
    accessibleRole: Accessible.RadioButton

    contentItem: RowLayout {
        id: row

        spacing: 10

        SymbolImage {
            name: root.isSelected ? "checkmark.circle.fill" : "circle"
            size: 14
            color: root.isSelected ? root.tint : Theme.white(0.2)
        }

        ColumnLayout {
            spacing: 2

            Label {
                text: root.text
                color: Theme.white(0.8)
                font.weight: Font.Medium
                Layout.fillWidth: true
                Accessible.ignored: true
            }

            Label {
                text: root.description
                color: Theme.white(0.35)
                font.pixelSize: 10
            }
        }
    }
}
