import QtQuick
import QtQuick.Templates as T

T.ScrollBar {
    id: root

    implicitWidth: 12
    padding: 3
    minimumSize: 0.06
    hoverEnabled: true
    visible: policy !== T.ScrollBar.AlwaysOff && size > 0 && size < 1
    // Named after what it scrolls (see Accessibility.cpp), also where no screen reader listens.
    Accessible.role: Accessible.ScrollBar

    contentItem: Rectangle {
        radius: width / 2
        color: Theme.white(root.pressed ? 0.45 : root.hovered ? 0.32 : 0.16)
    }
}
