pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VYR.Common

StepPage {
    id: root

    spacing: 8

    VyrRenderer {
        implicitWidth: 140
        implicitHeight: 140
        audioLevels: Array(40).fill(0).map(() => 0.2 + 0.3 * Math.random())
        Layout.alignment: Qt.AlignHCenter
    }

    Label {
        text: SetupSteps.readyHeading
        color: Theme.cyan
        font.family: Theme.monospaced
        font.pixelSize: 28
        font.weight: Font.Bold
        font.letterSpacing: 3
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 8
    }

    Repeater {
        model: root.wizard.summary

        SymbolLabel {
            required property int index
            required property string modelData
            readonly property bool isGood: index > 0 || AppState.serverRunning

            symbol: isGood ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
            symbolColor: isGood ? Theme.green : Theme.orange
            spacing: 8
            text: modelData
            color: Theme.white(0.6)
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: Math.min(implicitWidth, 560)
        }
    }

    Label {
        text: "CONNECT FROM ANY DEVICE"
        color: Theme.white(0.2)
        font.family: Theme.monospaced
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 1
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 16
    }

    Paragraph {
        text: "Open this URL on any Mac, PC, phone, or tablet on your network:"
        horizontalAlignment: Text.AlignHCenter
        color: Theme.white(0.3)
        font.pixelSize: 10
    }

    Panel {
        horizontalPadding: 14
        verticalPadding: 7
        color: Theme.fade(Theme.cyan, 0.04)
        borderColor: Theme.fade(Theme.cyan, 0.1)
        Layout.alignment: Qt.AlignHCenter

        contentItem: SelectableText {
            name: "Web Chat URL"
            text: `http://${Gateway.address}/chat`
            color: Theme.fade(Theme.cyan, 0.7)
            font.pixelSize: 12
        }
    }

    Label {
        text: "No app install needed — works in any browser"
        color: Theme.white(0.15)
        font.pixelSize: 9
        Layout.alignment: Qt.AlignHCenter
    }
}
