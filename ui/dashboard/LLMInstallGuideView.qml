import QtQuick
import QtQuick.Layouts
import VYR.Common

Sheet {
    id: root

    title: "Install Your Own LLM"
    width: 520
    implicitHeight: 600
    onOpened: steps.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.margins: 20

            ScreenTitle {
                title: "Install Your Own LLM"
                subtitle: "Run language models locally on your computer"
                size: 18
            }

            PlainButton {
                help: "Close"
                symbol: "xmark.circle.fill"
                symbolSize: 18
                color: Theme.white(0.3)
                onClicked: root.close()
            }
        }

        Divider {}

        ScrollColumn {
            id: steps

            horizontalMargin: 20
            verticalMargin: 20
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.bottomMargin: 1
            Accessible.name: "Instructions"

            InstallStep {
                number: 1
                title: "Install Ollama"
                content: `Ollama is the engine that runs LLMs locally on your computer.

Option A — Download from ollama.com:
1. Visit ${LocalModels.downloadPage}
2. Choose Linux
3. Follow the instructions there

Option B — Run the install script:
curl -fsSL https://ollama.com/install.sh | sh`
            }

            InstallStep {
                number: 2
                title: "Pull a Model"
                content: `Once Ollama is running, open Terminal and pull a model:

ollama pull llama3.2:3b     # Small, fast (2 GB)
ollama pull qwen2.5:7b      # Balanced (4.4 GB)
ollama pull llama3.1:8b      # Great all-rounder (4.7 GB)
ollama pull codellama:13b    # For coding (7.4 GB)

Or use the Models tab in VYR Base to pull directly.`
            }

            InstallStep {
                number: 3
                title: "Connect VYR"
                content: `VYR Base automatically detects Ollama and your models.

1. Make sure Ollama is running (check with: ollama list)
2. VYR Base will show "Ollama ●" in the sidebar
3. Your models appear in the Models tab
4. Connect your iPhone via the Pair Device section`
            }

            InstallStep {
                number: 4
                title: "Advanced: Custom Models"
                content: `Create custom models with a Modelfile:

FROM llama3.1:8b
SYSTEM "You are a helpful coding assistant."
PARAMETER temperature 0.7

Save as Modelfile, then:
ollama create my-coder -f Modelfile`
            }

            InstallStep {
                number: 5
                title: "Hardware Guide"
                content: `Model size vs RAM requirements:

• 3B params → 4 GB RAM (any computer)
• 7-8B params → 8 GB RAM (most laptops)
• 13B params → 16 GB RAM
• 34B params → 32 GB RAM
• 70B params → 64 GB RAM (a workstation)

Ollama uses an NVIDIA or AMD GPU when there is one,
and the processor otherwise — no GPU required.`
            }
        }
    }
}
