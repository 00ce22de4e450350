// Resource ids: icons, bitmaps, string table.
#pragma once

#define IDI_MAIN                        128

// Bitmap strips of the torrent list's widgets
#define IDB_PAUSE_RESUME                206
#define IDB_RADIO                       208
#define IDB_CHECK_BOX                   209
#define IDB_PROGRESS_DOWNLOADING        213
#define IDB_REMOVE                      214
#define IDB_HOURS_FIELD                 216
#define IDB_RATIO_BUTTON                217
#define IDB_OPEN_FOLDER                 228
#define IDB_PROGRESS_FINISHED           229
#define IDB_PROGRESS_PAUSED             230

// String table
#define IDS_PRODUCT_NAME                128
#define IDS_NOT_RESPONDING              153
#define IDS_CANNOT_OPEN_FOR_READING     154
#define IDS_CANNOT_OPEN_FOR_WRITING     160
#define IDS_FIREWALL_NEEDS_ADMIN        175
#define IDS_PAYLOAD_DAMAGED             531
#define IDS_INVALID_TORRENT_FILE        544
#define IDS_BAD_COMMAND_LINE            546
#define IDS_UNSUPPORTED_COMPRESSION     572
#define IDS_UNABLE_TO_OPEN_FILE         573
#define IDS_HOURS                       629
#define IDS_DAYS                        639
#define IDS_CHECK_ASSOCIATION           581
#define IDS_DO_NOT_SHOW_AGAIN           582
#define IDS_CHECK_FOR_UPDATES           583
#define IDS_VIEW_RELEASE_NOTES          584

// Torrent job: state words, list texts, questions
#define IDS_STATE_PAUSED                131
#define IDS_PROGRESS                    132
#define IDS_PROGRESS_FINISHED           133
#define IDS_REMAINING_UNKNOWN           186
#define IDS_STATE_SEEDING               518
#define IDS_REMOVE_KEEP_DATA            519
#define IDS_STATE_QUEUED_FOR_CHECKING   520
#define IDS_STATE_QUEUED                521
#define IDS_STATE_DOWNLOADING_METADATA  536
#define IDS_STATE_DOWNLOADING           537
#define IDS_REMOVE_WITH_DATA            538
#define IDS_STATE_CHECKING              539
#define IDS_STATE_ALLOCATING            541
#define IDS_CANNOT_OPEN_FOLDER          549
#define IDS_CANNOT_DELETE_TORRENT       551
#define IDS_PEERS                       624
#define IDS_SEEDS                       625
#define IDS_STATE_CONNECTING_TO_TRACKER 663

// Child dialogs embedded into message boxes
#define IDD_VIEW_RELEASE_NOTES          200
#define IDD_DO_NOT_SHOW_AGAIN           209
#define IDD_CHECK_ASSOCIATION           211
#define IDC_MSGBOX_LINK                 1060
#define IDC_MSGBOX_CHECK                1066
