import QtQuick
import QtQuick.Layouts
import VYR.Common

ButtonBase {
    id: root

    required property string symbol
    required property bool isSelected

    horizontalPadding: 10
    verticalPadding: 7
    radius: 6
    fill: Theme.white(isSelected ? 0.08 : 0)
    Layout.fillWidth: true
    accessibleRole: Accessible.PageTab
    Accessible.selected: isSelected
    // Which Orca says of a tab only when it is in the description.
    Accessible.description: isSelected ? "selected" : ""

    Behavior on fill {
        ColorAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    contentItem: RowLayout {
        spacing: 8

        SymbolImage {
            name: root.symbol
            size: 12
            color: Theme.white(root.isSelected ? 1 : 0.4)
            Layout.preferredWidth: 18
        }

        Label {
            text: root.text
            color: Theme.white(root.isSelected ? 1 : 0.5)
            font.weight: root.isSelected ? Font.DemiBold : Font.Normal
            Layout.fillWidth: true
            Accessible.ignored: true
        }
    }
}
