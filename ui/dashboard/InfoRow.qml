import QtQuick
import QtQuick.Layouts
import VYR.Common

RowLayout {
    id: root

    required property string label
    required property string value

    spacing: 8

    InfoLabel {
        text: root.label
        Layout.preferredWidth: 60
        // It names the value.
        Accessible.ignored: true
    }

    SelectableText {
        name: root.label
        text: root.value
        font.pixelSize: 11
        Layout.fillWidth: true
    }
}
