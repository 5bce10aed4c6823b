pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VYR.Common

ColumnLayout {
    id: root

    required property int currentStep
    readonly property int stepCount: 5

    spacing: 8

    Rectangle {
        implicitHeight: 3
        radius: 2
        color: Theme.white(0.06)
        Layout.fillWidth: true

        Rectangle {
            property real fraction: Math.min(root.currentStep / root.stepCount, 1)

            width: parent.width * fraction
            height: parent.height
            radius: 2
            color: SetupSteps.accentColors[root.currentStep]

            Behavior on fraction {
                NumberAnimation {
                    duration: 400
                    easing.type: Easing.InOutQuad
                }
            }

            Behavior on color {
                ColorAnimation {
                    duration: 400
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }

    Item {
        id: dots

        implicitHeight: 36
        Layout.fillWidth: true

        Repeater {
            model: root.stepCount

            Column {
                id: group

                required property int index
                readonly property int step: index + 1
                readonly property bool isDone: step < root.currentStep
                readonly property bool isCurrent: step === root.currentStep
                readonly property color accent: SetupSteps.accentColors[step]

                x: Math.round((dots.width - width) * index / (root.stepCount - 1))
                width: 68
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: `Step ${step} of ${root.stepCount}: ${SetupSteps.titles[step]}${isDone ? ", done" : isCurrent ? ", current" : ""}`

                Dot {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 22
                    color: group.isCurrent ? group.accent : group.isDone ? Theme.fade(group.accent, 0.3) : Theme.white(0.06)

                    SymbolImage {
                        anchors.fill: parent
                        visible: group.isDone
                        name: "checkmark"
                        size: 11
                        color: group.accent
                    }

                    Label {
                        anchors.centerIn: parent
                        visible: !group.isDone
                        text: group.step
                        color: group.isCurrent ? Theme.black : Theme.white(0.25)
                        font.family: Theme.monospaced
                        font.pixelSize: 10
                        font.weight: Font.Bold
                        Accessible.ignored: true
                    }
                }

                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: SetupSteps.titles[group.step]
                    color: Theme.white(group.isCurrent ? 0.6 : 0.15)
                    font.pixelSize: 8
                    font.weight: group.isCurrent ? Font.Bold : Font.Medium
                    Accessible.ignored: true
                }
            }
        }
    }
}
