import QtQuick
import QtQuick.Templates as T
import VYR.Common

T.TextField {
    id: root

    property color fill: Theme.white(0.06)
    property color borderColor: Theme.clear
    property real radius: 4
    property bool secure: false
    property string name: placeholderText

    implicitWidth: 120
    implicitHeight: Math.ceil(placeholder.implicitHeight) + topPadding + bottomPadding
    padding: 4
    leftPadding: 8
    rightPadding: leftPadding
    verticalAlignment: TextInput.AlignVCenter
    echoMode: secure ? TextInput.Password : TextInput.Normal
    passwordCharacter: "•"
    selectByMouse: true
    hoverEnabled: true
    opacity: enabled ? 1 : Theme.disabledOpacity
    color: Theme.white(0.85)
    selectionColor: Theme.fade(Theme.accent, 0.6)
    selectedTextColor: Theme.white(1)
    font.family: Theme.monospaced
    font.pixelSize: 11
    font.hintingPreference: Font.PreferVerticalHinting
    // Also of a password field, whose name Qt 6.4 withholds: see Accessibility.cpp.
    Accessible.name: name
    containmentMask: TargetArea {
        drawn: Qt.rect(0, 0, root.width, root.height)
    }

    background: Surface {
        color: root.fill
        borderColor: root.hovered && root.borderColor.a < 0.1 ? Theme.white(0.1) : root.borderColor
        radius: root.radius

        FocusRing {
            visible: root.activeFocus
            cornerRadius: root.radius
        }
    }

    Label {
        id: placeholder

        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        visible: root.length === 0 && root.preeditText === ""
        text: root.placeholderText
        color: Theme.white(0.25)
        font: root.font
        Accessible.ignored: true
    }
}
