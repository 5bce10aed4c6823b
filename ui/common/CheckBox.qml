import QtQuick
import QtQuick.Templates as T
import VYR.Common

T.CheckBox {
    id: root

    implicitWidth: implicitContentWidth + leftPadding
    implicitHeight: 18
    leftPadding: implicitIndicatorWidth + 7
    hoverEnabled: true
    opacity: enabled ? 1 : Theme.disabledOpacity
    Accessible.name: text
    containmentMask: TargetArea {
        drawn: Qt.rect(0, 0, root.width, root.height)
    }

    contentItem: Label {
        text: root.text
        verticalAlignment: Text.AlignVCenter
        color: Theme.white(0.6)
        Accessible.ignored: true
    }

    indicator: Surface {
        y: 2
        implicitWidth: 14
        implicitHeight: 14
        radius: 3.5
        color: root.checked ? Theme.accent : Theme.white(0.14)
        borderColor: Theme.white(root.hovered ? 0.3 : 0.1)
        opacity: root.down ? 0.75 : 1

        SymbolImage {
            anchors.fill: parent
            visible: root.checked
            name: "checkmark"
            size: 11
        }

        FocusRing {
            visible: root.visualFocus
            cornerRadius: 3.5
        }
    }
}
