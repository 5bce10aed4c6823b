import QtQuick
import QtQuick.Layouts
import VYR.Common
import VYR.Dashboard

ColumnLayout {
    id: root

    required property HomeModel model

    spacing: 12

    SectionHeader {
        title: "CONNECTION"
    }

    InfoRow {
        label: "Address"
        value: Gateway.address
    }

    InfoRow {
        label: "Level"
        value: Gateway.levelText
    }

    RowLayout {
        spacing: 6

        InfoLabel {
            text: "Token"
        }

        Label {
            text: root.model.maskedToken
            color: Theme.white(0.5)
            font.family: Theme.monospaced
            font.pixelSize: 11
        }

        PlainButton {
            // There is none while the keyring is still locked.
            enabled: AppState.serverToken !== ""
            help: "Copy token"
            symbol: "doc.on.doc"
            targetShift: -3
            symbolSize: 10
            color: Theme.white(0.3)
            onClicked: root.model.copy(AppState.serverToken)
        }

        PlainButton {
            help: "Regenerate"
            symbol: "arrow.triangle.2.circlepath"
            targetShift: 3
            symbolSize: 10
            color: Theme.white(0.3)
            Layout.leftMargin: 2
            onClicked: root.model.regenerateToken()
        }
    }

    FailureLine {
        text: root.model.tokenFailure
        Layout.topMargin: -6
    }

    RowLayout {
        visible: AppState.ollamaModels.length > 0
        spacing: 4

        InfoLabel {
            text: "Models"
        }

        Label {
            text: root.model.firstModels
            color: Theme.white(0.5)
            font.family: Theme.monospaced
            font.pixelSize: 11
            Layout.fillWidth: true
        }
    }
}
