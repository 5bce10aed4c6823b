import QtQuick
import VYR.Common

// What of a control takes the pointer: what it draws, grown about its middle to at least the 24 by 24 points that a
// finger or a shaky hand needs.
HitBox {
    // In the control's coordinates.
    required property rect drawn
    // Moves it sideways, away from a neighbour that it would overlap.
    property real shift: 0

    area: {
        const width = Math.max(drawn.width, 24);
        const height = Math.max(drawn.height, 24);
        return Qt.rect(drawn.x + (drawn.width - width) / 2 + shift, drawn.y + (drawn.height - height) / 2, width, height);
    }
}
