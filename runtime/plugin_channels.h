// The channels between the application and its platform plug-ins, named once for both ends: the
// application's clients (app/core/channels), the plug-ins (plugins/) and the host's registrant
// take the names from here, so the two ends of a channel cannot drift apart. Also the error codes
// a plug-in answers that its client tells apart.
#pragma once

namespace korvanta::runtime {

namespace channels {

inline constexpr char kAnalytics[] = "korvanta/analytics";
inline constexpr char kAudioPlayer[] = "korvanta/audio_player";
inline constexpr char kAudioPlayerEvents[] = "korvanta/audio_player/events";
inline constexpr char kBarcodeScanner[] = "korvanta/barcode_scanner";
inline constexpr char kBarcodeScannerEvents[] = "korvanta/barcode_scanner/events";
inline constexpr char kBluetoothLe[] = "korvanta/bluetooth_le";
inline constexpr char kBluetoothLeEvents[] = "korvanta/bluetooth_le/events";
inline constexpr char kConnectivity[] = "korvanta/connectivity";
inline constexpr char kContactPicker[] = "korvanta/contact_picker";
inline constexpr char kDeepLinks[] = "korvanta/deep_links";
inline constexpr char kFileSelector[] = "korvanta/file_selector";
inline constexpr char kFirebaseCore[] = "korvanta/firebase_core";
inline constexpr char kLocation[] = "korvanta/location";
inline constexpr char kLocationPositions[] = "korvanta/location/positions";
inline constexpr char kPreferences[] = "korvanta/preferences";
inline constexpr char kPushMessaging[] = "korvanta/push_messaging";
inline constexpr char kShare[] = "korvanta/share";
inline constexpr char kSpeechRecognition[] = "korvanta/speech_recognition";
inline constexpr char kSqlite[] = "korvanta/sqlite";
inline constexpr char kTextToSpeech[] = "korvanta/text_to_speech";
inline constexpr char kUrlLauncher[] = "korvanta/url_launcher";
// The host's own channel of the contacts and microphone permissions.
inline constexpr char kPermissions[] = "com.korvanta/macos_permissions";

}  // namespace channels

namespace codes {

// The barcode scanner's camera: no camera (or no torch), access refused, any other failure.
inline constexpr char kCameraUnsupported[] = "unsupported";
inline constexpr char kCameraPermissionDenied[] = "permissionDenied";
inline constexpr char kCameraGenericError[] = "genericError";
// The contact picker's chosen file holds no complete contact card.
inline constexpr char kBadVCard[] = "bad-vcard";
// A dialog (file selector, contact picker) is already open.
inline constexpr char kAlreadyActive[] = "already-active";

}  // namespace codes

}  // namespace korvanta::runtime
