import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import VYR.Common
import VYR.Setup

Rectangle {
    id: root

    readonly property bool isFirst: wizard.currentStep === SetupWizard.Welcome
    readonly property bool isLast: wizard.currentStep === SetupWizard.Ready
    // Told by the buttons that turn the page, which keep the focus, so that the new page is heard.
    readonly property string pageTitle: isLast ? SetupSteps.readyHeading : SetupSteps.titles[wizard.currentStep]

    signal completed

    function showPage(operation: int) {
        pages.replace(null, SetupSteps.pages[wizard.currentStep], {
                "wizard": wizard
            }, operation);
    }

    color: Theme.firstRunBackground
    Component.onCompleted: showPage(T.StackView.Immediate)

    SetupWizard {
        id: wizard

        onCurrentStepChanged: root.showPage(T.StackView.ReplaceTransition)
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: 640
        height: Math.min(600, parent.height)
        spacing: 0

        StepIndicatorBar {
            visible: !root.isFirst && !root.isLast
            currentStep: wizard.currentStep
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            Layout.topMargin: 16
        }

        T.StackView {
            id: pages

            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8

            replaceEnter: PageTransition {
                fromX: pages.width
                toOpacity: 1
            }

            replaceExit: PageTransition {
                toX: -pages.width
                toOpacity: 0
            }
        }

        RowLayout {
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            Layout.bottomMargin: 28

            PlainButton {
                id: back

                visible: !root.isFirst
                text: "Back"
                symbol: "arrow.left"
                spacing: 4
                color: Theme.white(0.4)
                font.pixelSize: 13
                Accessible.description: root.pageTitle
                onClicked: wizard.navigateBack()
            }

            Spacer {}

            // One button in two forms, so that the keyboard's focus stays on it to the end.
            PlainButton {
                id: next

                focus: true
                text: root.isLast ? "Launch VYR Base" : wizard.nextButtonLabel
                symbol: "arrow.right"
                symbolTrails: true
                spacing: 6
                horizontalPadding: root.isLast ? 24 : 20
                verticalPadding: root.isLast ? 10 : 8
                radius: root.isLast ? 8 : 6
                color: root.isLast ? Theme.black : Theme.white(1)
                fill: root.isLast ? Theme.cyan : Theme.white(0.1)
                font.pixelSize: 13
                font.weight: root.isLast ? Font.DemiBold : Font.Medium
                Accessible.description: root.pageTitle
                onClicked: {
                    if (root.isLast) {
                        wizard.launch();
                        root.completed();
                    } else {
                        wizard.navigateForward();
                    }
                }
            }

            FocusKeeper {
                watched: back
                successor: next
            }
        }
    }
}
