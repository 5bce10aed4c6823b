import QtQuick
import QtQuick.Layouts
import VYR.Common

RowLayout {
    id: root

    required property int step
    required property string headline
    required property string detail
    readonly property color accent: SetupSteps.accentColors[step]

    spacing: 16
    Layout.leftMargin: 44
    Layout.rightMargin: 44

    Label {
        text: root.step
        horizontalAlignment: Text.AlignRight
        color: Theme.fade(root.accent, 0.25)
        font.family: Theme.rounded
        font.pixelSize: 48
        font.weight: Font.Black
        Layout.preferredWidth: 52
        Layout.alignment: Qt.AlignTop
        // The step bar says which step this is.
        Accessible.ignored: true
    }

    ColumnLayout {
        spacing: 4
        Layout.alignment: Qt.AlignTop

        SymbolLabel {
            symbol: SetupSteps.icons[root.step]
            symbolSize: 16
            symbolColor: Theme.fade(root.accent, 0.8)
            spacing: 8
            text: root.headline
            font.pixelSize: 20
            font.weight: Font.Bold
        }

        Paragraph {
            text: root.detail
            color: Theme.white(0.4)
            lineSpacing: 2
        }
    }
}
