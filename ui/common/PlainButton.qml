import QtQuick
import VYR.Common

// A symbol, a text, or both.
ButtonBase {
    id: root

    property string symbol
    property int symbolSize: font.pixelSize
    property bool symbolTrails: false
    property color color: Theme.white(0.85)
    // Moves the box that takes the pointer sideways, away from a neighbour that would overlap it.
    property real targetShift: 0

    // Room for the highlight, which a layout does not count.
    leftInset: fill.a > 0 ? 0 : -4
    rightInset: leftInset
    topInset: leftInset
    bottomInset: leftInset
    spacing: 5

    // The highlight, and around a symbol alone at least the 24 by 24 points that a finger or a shaky hand needs.
    containmentMask: HitBox {
        area: {
            const least = root.text === "" ? 24 : 0;
            const width = Math.max(root.width - root.leftInset - root.rightInset, least);
            const height = Math.max(root.height - root.topInset - root.bottomInset, least);
            return Qt.rect((root.width - width) / 2 + root.targetShift, (root.height - height) / 2, width, height);
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row

            anchors.centerIn: parent
            spacing: root.spacing
            layoutDirection: root.symbolTrails ? Qt.RightToLeft : Qt.LeftToRight

            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                visible: name !== ""
                name: root.symbol
                size: root.symbolSize
                color: root.color
            }

            Label {
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: root.text
                color: root.color
                font: root.font
                Accessible.ignored: true
            }
        }
    }
}
