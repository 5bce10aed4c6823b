pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VYR.Common
import VYR.Dashboard

ScrollColumn {
    Accessible.name: "Models"

    ModelsModel {
        id: models
    }

    LLMInstallGuideView {
        id: installGuide
    }

    RowLayout {
        spacing: 8

        ScreenTitle {
            title: "Models"
            subtitle: "Manage your local LLMs"
        }

        BorderedButton {
            text: "Install Guide"
            symbol: "questionmark.circle"
            onClicked: installGuide.open()
        }

        BorderedButton {
            text: "Refresh"
            symbol: "arrow.clockwise"
            onClicked: LocalModels.refresh()
        }
    }

    OllamaBanner {
        id: banner

        visible: !AppState.ollamaRunning
    }

    // Once Start has brought the server up.
    FocusKeeper {
        watched: banner
        successor: modelToInstall
    }

    ColumnLayout {
        spacing: 6

        RowLayout {
            spacing: 8

            Field {
                id: modelToInstall

                placeholderText: "Model name (e.g. llama3.2:3b)"
                padding: 8
                leftPadding: 12
                radius: 6
                font.pixelSize: 12
                Layout.fillWidth: true
            }

            ProminentButton {
                enabled: modelToInstall.text !== ""
                text: "Pull"
                symbol: "arrow.down.circle"
                onClicked: LocalModels.pullModel(modelToInstall.text)
            }
        }

        FailureLine {
            text: LocalModels.failures[LocalModels.fieldOrigin] ?? ""
        }
    }

    PullProgress {
        visible: AppState.pullingModel !== ""
    }

    SectionHeader {
        visible: installed.count > 0
        title: "INSTALLED"
    }

    ColumnLayout {
        visible: installed.count > 0
        spacing: 2

        Repeater {
            id: installed

            model: models.installed

            InstalledModelRow {
                onDeleteRequested: models.deleteModel(name)
            }
        }

        FocusKeeper {
            watched: installed
        }
    }

    SectionHeader {
        title: "RECOMMENDED"
    }

    ColumnLayout {
        spacing: 2

        Repeater {
            model: models.recommended

            RecommendedModelRow {}
        }
    }
}
