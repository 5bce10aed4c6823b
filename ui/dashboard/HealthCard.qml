import QtQuick
import QtQuick.Layouts
import VYR.Common

Panel {
    id: root

    required property string name
    required property string icon
    // In the order ok, warning, error, checking.
    required property int status
    required property string latency
    required property string detail

    horizontalPadding: 8
    verticalPadding: 5
    radius: 4
    hoverEnabled: true
    Layout.fillWidth: true
    Layout.preferredWidth: 10

    contentItem: RowLayout {
        spacing: 6

        SymbolImage {
            name: ["checkmark.circle.fill", "exclamationmark.triangle.fill", "xmark.circle.fill", "arrow.triangle.2.circlepath"][root.status]
            size: 9
            color: [Theme.green, Theme.yellow, Theme.red, Theme.white(0.3)][root.status]
            Layout.preferredWidth: 12
        }

        SymbolImage {
            name: root.icon
            size: 9
            color: Theme.white(0.3)
            Layout.preferredWidth: 12
        }

        Label {
            text: root.name
            color: Theme.white(0.6)
            font.pixelSize: 10
            font.weight: Font.Medium
            Layout.fillWidth: true
            // The symbols before it say the same to the eye.
            Accessible.name: `${root.name}: ${["OK", "Warning", "Error", "Checking"][root.status]}`
            Accessible.description: root.detail
        }

        Label {
            visible: text !== ""
            text: root.latency
            color: Theme.white(0.25)
            font.family: Theme.monospaced
            font.pixelSize: 9
        }
    }

    ToolTip {
        text: root.detail
        visible: root.hovered
    }
}
