import QtQuick
import QtQuick.Controls
import Vantorel
// The application object comes from the executable, not from this module,
// so qmllint cannot know its type.
// qmllint disable

// The main window: fixed at 980 points wide and at least 600 tall, with the
// menus of the command table and the quit question (the tray icon is the
// process's, not the window's). Sheets and overlays of the window go after the
// content view, each hosted by one item of its own.
ApplicationWindow {
    id: window

    objectName: "kestro.main-1"
    title: qsTr("Brisklet")
    width: 980
    height: 700
    minimumWidth: 980
    maximumWidth: 980
    minimumHeight: 600
    visible: true
    color: AppColors.surfaceBase
    font: AppStyle.body
    // The toolkit's own controls (the menu bar, its menus, tooltips) take
    // the palette's colours, so they follow the appearance with the rest of
    // the window; the same roles as the application palette of the theme.
    palette.window: AppColors.surfaceBase
    palette.windowText: AppColors.textPrimary
    palette.base: AppColors.surfaceRaised
    palette.alternateBase: AppColors.surfaceCardHover
    palette.text: AppColors.textPrimary
    palette.placeholderText: AppColors.textTertiary
    palette.button: AppColors.surfaceBase
    palette.buttonText: AppColors.textPrimary
    palette.brightText: AppColors.textPrimary
    palette.toolTipBase: AppColors.surfaceRaised
    palette.toolTipText: AppColors.textPrimary
    palette.light: AppColors.fillSecondary
    palette.midlight: AppColors.fillSecondaryPressed
    palette.mid: AppColors.fillSecondary
    palette.dark: AppColors.borderStrong
    palette.highlight: AppColors.fillSecondary
    palette.highlightedText: AppColors.textPrimary

    menuBar: ShellMenuBar {
        ShellMenu {
            title: qsTr("Brisklet")
            commandMenu: "Brisklet"
        }
        ShellMenu {
            title: qsTr("File")
            commandMenu: "File"
        }
        ShellMenu {
            title: qsTr("Edit")
            commandMenu: "Edit"
        }
        ShellMenu {
            title: qsTr("View")
            commandMenu: "View"
        }
    }

    // The launch intro covers the window once per process; then the root:
    // onboarding for a new user, the content for a returning one, and the
    // hand-over between them (the content mounted unseen behind the
    // leaving flow, then faded in).
    OnboardingHandOver {
        id: root
        store: Shell.app.store
        reduceMotion: Motion.reduced
    }

    Loader {
        id: contentLoader
        objectName: "contentLoader"
        anchors.fill: parent
        active: !Shell.app.showsLaunchIntro && root.showsMainAppContent
        // Leaving onboarding, the content is built a piece per frame behind
        // the flow's fade: built at once it held the fade's first frame back
        // by a tenth of a second. A returning user's window builds it whole.
        asynchronous: !root.hasCompletedOnboarding
        opacity: root.showsMainApp ? 1 : 0
        enabled: root.showsMainApp
        Accessible.ignored: !root.showsMainApp
        Behavior on opacity {
            enabled: !Motion.reduced
            NumberAnimation { duration: 450; easing.type: Easing.InOutQuad }
        }
        sourceComponent: ContentView {
            objectName: "contentView"
            store: Shell.app.store
            diskStore: Shell.app.diskStore
            trashStore: Shell.app.trashStore
            shell: Shell.app
            isLifecycleActive: root.hasCompletedOnboarding
            // Mounted during the hand-over, the content starts its work
            // once onboarding is over.
            onIsLifecycleActiveChanged: if (isLifecycleActive) viewModel.contentAppeared()
        }
    }

    Loader {
        id: onboardingLoader
        anchors.fill: parent
        active: !Shell.app.showsLaunchIntro && !root.hasCompletedOnboarding
        sourceComponent: OnboardingFlowView {
            flow: OnboardingFlowModel {
                store: Shell.app.store
                diskStore: Shell.app.diskStore
                handOver: root
                reduceMotion: Motion.reduced
            }
        }
    }

    Loader {
        anchors.fill: parent
        z: 20
        active: Shell.app.showsLaunchIntro
        sourceComponent: LaunchIntroView {
            onFinished: Shell.app.finishLaunchIntro()
        }
    }

    CleanupPresentations {
        anchors.fill: parent
        z: 10
        store: Shell.app.store
        diskStore: Shell.app.diskStore
        contentModel: contentLoader.item ? contentLoader.item.viewModel : null
        isLifecycleActive: root.hasCompletedOnboarding
    }

    QuitQuestionDialog {
        id: quitQuestion
        objectName: "quitQuestion"
        onAnswered: quitAnyway => Shell.app.answerQuitQuestion(quitAnyway)
    }

    // Find reaches whichever search field this window has published.
    Binding {
        target: Shell.app.commands
        property: "findAvailable"
        value: FindActions.revision >= 0 && FindActions.isAvailable(window)
    }
    Connections {
        target: Shell.app.commands
        function onFindRequested() { FindActions.perform(window) }
    }

    Connections {
        target: Shell.app
        function onIsQuitQuestionPresentedChanged() {
            if (Shell.app.isQuitQuestionPresented)
                quitQuestion.open();
            else
                quitQuestion.close();
        }
    }

    // A taller window's surface is memory already touched.
    SurfaceReserve {
        target: window
    }

    Component.onCompleted: Shell.app.windowAppeared()
}
