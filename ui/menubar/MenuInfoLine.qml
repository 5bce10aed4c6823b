import QtQuick
import QtQuick.Layouts
import VYR.Common

RowLayout {
    id: root

    required property string label
    required property string value

    spacing: 8

    Label {
        text: root.label
        color: Theme.white(0.3)
        font.pixelSize: 10
        Layout.preferredWidth: 55
        // It names the value.
        Accessible.ignored: true
    }

    SelectableText {
        name: root.label
        text: root.value
        font.pixelSize: 10
        Layout.fillWidth: true
    }
}
