import QtQuick
import QtQuick.Templates as T
import VYR.Common

// Covers the window with its `contentItem` until it is closed, by Escape or by a button of its own.
T.Popup {
    id: root

    // What a screen reader calls it.
    property string title
    property color color: Theme.contentBackground
    // Gets the keyboard back afterwards.
    property T.Control opener
    property int openerFocusReason

    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    height: parent ? Math.min(implicitHeight, parent.height - 24) : implicitHeight
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    onAboutToShow: {
        opener = parent.Window.activeFocusItem as T.Control;
        openerFocusReason = opener?.focusReason ?? Qt.OtherFocusReason;
    }
    onClosed: opener?.forceActiveFocus(openerFocusReason)

    background: Surface {
        color: root.color
        borderColor: Theme.white(0.14)
        radius: 10
    }

    T.Overlay.modal: Rectangle {
        color: Theme.fade(Theme.black, 0.55)
    }
}
