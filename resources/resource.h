// Resource ids: icons, bitmaps, string table.
#pragma once

// Code and resources must be built with the same numbers, or a load fails or fetches something
// else. A number has to be unique only within its resource type: 128 is this icon and also
// IDS_PRODUCT_NAME, and 133 is both the string IDS_PROGRESS_FINISHED and the menu IDR_POPUP_MENUS.
#define IDI_MAIN                        128

// Bitmap strips of the torrent list's widgets
#define IDB_PAUSE_RESUME                206
#define IDB_RADIO                       208
// 209 is also the dialog IDD_DO_NOT_SHOW_AGAIN, just as 208 is IDB_RADIO and IDD_FILES; the
// resource type keeps them apart.
#define IDB_CHECK_BOX                   209
// The three progress strips are 213, 229 and 230, so they must be chosen by name: 213 plus 1 is
// IDB_REMOVE.
#define IDB_PROGRESS_DOWNLOADING        213
#define IDB_REMOVE                      214
#define IDB_HOURS_FIELD                 216
#define IDB_RATIO_BUTTON                217
#define IDB_OPEN_FOLDER                 228
#define IDB_PROGRESS_FINISHED           229
#define IDB_PROGRESS_PAUSED             230

// String table
#define IDS_PRODUCT_NAME                128
// The string numbers do not run in order, and the two string lists interleave: 518 to 521 belong
// to the torrent job list, between 516 and 524 of this one. Check a new number against both lists.
#define IDS_NOT_RESPONDING              153
#define IDS_CANNOT_OPEN_FOR_READING     154
#define IDS_CANNOT_OPEN_FOR_WRITING     160
#define IDS_FIREWALL_NEEDS_ADMIN        175
#define IDS_LOADING_TORRENT_FILE        180
#define IDS_INVERT_CHOICES              181
#define IDS_BROWSE                      169
#define IDS_SELECT_DOWNLOAD_FOLDER      129
#define IDS_SIZE_AND_FREE_SPACE         515
#define IDS_COLUMN_SIZE                 516
#define IDS_COLUMN_NAME                 524
#define IDS_INVALID_PATH                526
#define IDS_ADD_DOWNLOAD                542
#define IDS_CANCELING                   557
#define IDS_DESTINATION_CUE             562
#define IDS_OK                          585
#define IDS_CANCEL                      586
#define IDS_TORRENT_CONTENT             589
#define IDS_SAVED_IN                    590
#define IDS_OPEN_TORRENT_WINDOW         591
#define IDS_NAME_LABEL                  592
#define IDS_COMMENT_LABEL               593
#define IDS_SIZE_LABEL                  594
#define IDS_PAYLOAD_DAMAGED             531
#define IDS_INVALID_TORRENT_FILE        544
#define IDS_BAD_COMMAND_LINE            546
#define IDS_UNSUPPORTED_COMPRESSION     572
#define IDS_UNABLE_TO_OPEN_FILE         573
#define IDS_HOURS                       629
#define IDS_DAYS                        639
#define IDS_STATISTICS                  650
#define IDS_CHECK_ASSOCIATION           581
#define IDS_DO_NOT_SHOW_AGAIN           582
#define IDS_CHECK_FOR_UPDATES           583
#define IDS_VIEW_RELEASE_NOTES          584

// Torrent job: state words, list texts, questions
#define IDS_STATE_PAUSED                131
#define IDS_PROGRESS                    132
#define IDS_PROGRESS_FINISHED           133
#define IDS_REMAINING_UNKNOWN           186
// The state words are scattered from 131 to 663, so a state needs an explicit mapping to its
// string. Base plus offset would not work: 518 plus 1 is IDS_REMOVE_KEEP_DATA.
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

// Menus; in IDR_POPUP_MENUS the download presets are popup 0, the file
// list popup 4 and the upload presets popup 5
#define IDR_POPUP_MENUS                 133
// Eight consecutive ids, repeated 20 higher for the download presets: 1009 and 1029 are the two
// entries named 250. An id inserted in the middle would break any range test or offset over them.
#define ID_UPLOAD_LIMIT_UNLIMITED       1005
#define ID_UPLOAD_LIMIT_25              1006
#define ID_UPLOAD_LIMIT_50              1007
#define ID_UPLOAD_LIMIT_125             1008
#define ID_UPLOAD_LIMIT_250             1009
#define ID_UPLOAD_LIMIT_500             1010
#define ID_UPLOAD_LIMIT_1000            1011
#define ID_UPLOAD_LIMIT_2000            1012
#define ID_DOWNLOAD_LIMIT_UNLIMITED     1025
#define ID_DOWNLOAD_LIMIT_25            1026
#define ID_DOWNLOAD_LIMIT_50            1027
#define ID_DOWNLOAD_LIMIT_125           1028
#define ID_DOWNLOAD_LIMIT_250           1029
#define ID_DOWNLOAD_LIMIT_500           1030
#define ID_DOWNLOAD_LIMIT_1000          1031
#define ID_DOWNLOAD_LIMIT_2000          1032
#define ID_SELECT_ALL                   1038
#define ID_INVERT_SELECTION             1100
// Above 32767: as the unsigned low word of WM_COMMAND's wParam it stays 32856, but stored in a
// signed 16-bit integer it turns into -32680.
#define ID_CHECK_SELECTED               32856
#define ID_UNCHECK_SELECTED             32858

// Modal progress dialog
#define IDD_PROGRESS_SIMPLE             204
#define IDC_PROGRESS_STATUS             1090
// 1074 is also IDC_FILES_SIZE_LABEL. Control ids need to differ only within one dialog, so what
// GetDlgItem finds for 1074 depends on the dialog it is asked on.
#define IDC_PROGRESS_BAR                1074

// Files dialog of a new torrent
#define IDD_FILES                       208
#define IDC_FILES_SAVED_IN_LABEL        1075
#define IDC_FILES_SAVE_FOLDER           1068
#define IDC_FILES_BROWSE                1048
#define IDC_FILES_OPEN_WINDOW           1053
#define IDC_FILES_CONTENT_GROUP         1087
#define IDC_FILES_NAME_LABEL            1072
#define IDC_FILES_NAME                  1062
#define IDC_FILES_COMMENT_LABEL         1073
#define IDC_FILES_COMMENT               1052
#define IDC_FILES_SIZE_LABEL            1074
#define IDC_FILES_SIZE                  1094
#define IDC_FILES_LIST                  1058
#define IDC_FILES_INVERT                1055
