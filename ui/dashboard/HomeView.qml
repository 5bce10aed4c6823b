pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VYR.Common
import VYR.Dashboard

ScrollColumn {
    spacing: 20
    verticalMargin: 12
    Accessible.name: "Home"

    HomeModel {
        id: home
    }

    VyrAccessView {
        level: Gateway.level
        serverRunning: AppState.serverRunning
        notice: AppState.accessLevelNotice
        Layout.topMargin: 8
        Layout.leftMargin: -4
        Layout.rightMargin: -4
        onLevelChosen: chosen => Gateway.level = chosen
        onKillSwitch: AppState.killSwitch()
    }

    RowLayout {
        spacing: 12

        StatCard {
            label: "Requests"
            value: Gateway.totalRequests
            tint: Theme.cyan
        }

        StatCard {
            label: "Blocked"
            value: Gateway.blockedRequests
            tint: Theme.red
        }

        StatCard {
            label: "Clients"
            value: Gateway.connectedClients
            tint: Theme.green
        }

        StatCard {
            label: "Models"
            value: AppState.ollamaModels.length
            tint: Theme.purple
        }
    }

    Divider {}

    NetworkHealthView {}

    Divider {}

    RowLayout {
        enabled: AppState.serverRunning
        spacing: 8

        BorderedButton {
            text: "Web Chat"
            symbol: "globe"
            font.pixelSize: 11
            onClicked: Gateway.openWebChat()
        }

        BorderedButton {
            text: "Copy URL"
            symbol: "link"
            font.pixelSize: 11
            onClicked: home.copy(Gateway.webChatLink())
        }

        BorderedButton {
            text: "Copy API"
            symbol: "doc.on.clipboard"
            font.pixelSize: 11
            onClicked: home.copy(Gateway.apiLink())
        }
    }

    Divider {}

    RowLayout {
        spacing: 20

        ConnectionSection {
            model: home
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
        }

        PairingSection {
            model: home
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
        }
    }

    Divider {}

    RecentAuditSection {
        Layout.bottomMargin: 36
    }
}
