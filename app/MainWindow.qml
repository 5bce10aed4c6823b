import QtQuick
import QtQuick.Templates as T
import VYR.App
import VYR.Common
import VYR.Dashboard
import VYR.Setup

Window {
    id: root

    required property VYRBaseApp app
    // How the wizard's last button got the focus, which the dashboard takes over.
    property int handedFocusReason: Qt.OtherFocusReason

    objectName: "dashboard"
    title: "VYR Base"
    width: 860
    height: 640
    minimumWidth: 720
    minimumHeight: 560
    color: Theme.windowBackground

    // A closed window holds no screen, so nothing of one goes on running.
    Loader {
        anchors.fill: parent
        active: root.visible
        focus: true
        sourceComponent: !root.app.eulaAccepted ? agreement : !root.app.setupCompleted ? wizard : dashboard
    }

    // Qt 6.4's Loader cannot load bound components.
    // qmllint disable unqualified
    Component {
        id: agreement

        EULAView {
            onAccepted: root.app.eulaAccepted = true
        }
    }

    Component {
        id: wizard

        SetupWizardView {
            onCompleted: {
                root.handedFocusReason = (root.activeFocusItem as T.Control)?.focusReason ?? Qt.OtherFocusReason;
                root.app.setupCompleted = true;
            }
        }
    }

    Component {
        id: dashboard

        DashboardView {
            focusReason: root.handedFocusReason
        }
    }

    // qmllint enable unqualified

    // In the window's own context an open alert would block these.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    Shortcut {
        enabled: root.activeFocusItem !== null
        sequence: "Ctrl+W"
        context: Qt.ApplicationShortcut
        onActivated: root.close()
    }
}
