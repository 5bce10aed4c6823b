import QtQuick
import VYR.Common

// A symbol, a text, or both.
ButtonBase {
    id: root

    property string symbol
    property int symbolSize: font.pixelSize
    property bool symbolTrails: false
    property color color: Theme.white(0.85)

    // Room for the highlight, which a layout does not count.
    leftInset: fill.a > 0 ? 0 : -4
    rightInset: leftInset
    topInset: leftInset
    bottomInset: leftInset
    spacing: 5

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
