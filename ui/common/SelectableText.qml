import QtQuick

// One line that can be selected and copied.
TextInput {
    id: root

    readOnly: true
    selectByMouse: true
    activeFocusOnTab: true
    autoScroll: activeFocus
    clip: true
    color: Theme.white(0.6)
    selectionColor: Theme.fade(Theme.accent, 0.6)
    selectedTextColor: Theme.white(1)
    font.family: Theme.monospaced
    font.weight: Font.Medium
    font.hintingPreference: Font.PreferVerticalHinting
    // What the value is, as the label beside it says; the value itself is its text.
    property string name
    Accessible.role: Accessible.EditableText
    Accessible.name: name

    // The selection is what shows the keyboard's focus; a click puts its own in its place.
    onActiveFocusChanged: activeFocus ? selectAll() : deselect()

    HoverHandler {
        cursorShape: Qt.IBeamCursor
    }
}
