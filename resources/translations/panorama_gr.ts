<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="el_GR">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>Αρχείο</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Αποθήκευση πανοράματος</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Έ&amp;ξοδος</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Προβολή</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Πραγματικό μέγεθος</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Προσαρμογή στο παράθυρο</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Μεγέθυνση</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Σμίκρυνση</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Βοήθεια</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Ηλεκτρονική βοήθεια</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Συχνές ερωτήσεις για το προϊόν</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Επικοινωνία με την εξυπηρέτηση πελατών</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Πληροφορίες</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Οι αλλαγές σας θα χαθούν αν δεν τις αποθηκεύσετε.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Αποθήκευση</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Άκυρο</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Χωρίς αποθήκευση</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Η ένωση απέτυχε.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>Η λεπτή ρύθμιση απέτυχε.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>Οι επιλεγμένες φωτογραφίες δεν έχουν το ίδιο μέγεθος σε pixel και γι&apos; αυτό δεν μπορούν να ενωθούν.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>Οι επιλεγμένες φωτογραφίες είναι πολύ μικρές.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Ορισμένες επιλεγμένες φωτογραφίες δεν υποστηρίζονται ή είναι κατεστραμμένες.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Δεν ήταν δυνατό να ανοίξει πρόγραμμα περιήγησης. Η σελίδα βρίσκεται στη διεύθυνση %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Η περικοπή σας δεν χωρά πλέον στο επανευθυγραμμισμένο πανόραμα και επαναφέρθηκε.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>Δεν ήταν δυνατή η τοποθέτηση %1 από %2 φωτογραφιών: %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>Δεν είναι δυνατή η ανάγνωση του %1: %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>Δεν είναι δυνατή η εγγραφή στον φάκελο προσωρινής μνήμης %1.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>Ο δίσκος που περιέχει τον φάκελο προσωρινής μνήμης %1 είναι γεμάτος.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>το αρχείο δεν υπάρχει πλέον</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>δεν είναι κανονικό αρχείο</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>το αρχείο δεν μπορεί να ανοίξει</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>η φωτογραφία είναι πολύ μεγάλη</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>το αρχείο είναι κατεστραμμένο ή η μορφή του δεν υποστηρίζεται</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>Αυτές οι φωτογραφίες δεν ήταν δυνατό να συρραφούν σε οριζόντιο πανόραμα. Κάθε φωτογραφία πρέπει να επικαλύπτει την επόμενη, με αρκετές λεπτομέρειες στην επικάλυψη ώστε να ταιριάξουν. Αν οι φωτογραφίες δεν σχηματίζουν μία σειρά, δοκιμάστε άλλη λειτουργία συρραφής.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>Αυτές οι φωτογραφίες δεν ήταν δυνατό να συρραφούν σε κάθετο πανόραμα. Κάθε φωτογραφία πρέπει να επικαλύπτει την επόμενη, με αρκετές λεπτομέρειες στην επικάλυψη ώστε να ταιριάξουν. Αν οι φωτογραφίες δεν σχηματίζουν μία στήλη, δοκιμάστε άλλη λειτουργία συρραφής.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>Αυτές οι φωτογραφίες δεν ήταν δυνατό να συρραφούν σε πανόραμα 360°. Κάθε φωτογραφία πρέπει να επικαλύπτει την επόμενη, και η τελευταία την πρώτη, με αρκετές λεπτομέρειες στην επικάλυψη ώστε να ταιριάξουν. Αν οι φωτογραφίες δεν κάνουν πλήρη κύκλο, δοκιμάστε άλλη λειτουργία συρραφής.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>Αυτές οι φωτογραφίες δεν ήταν δυνατό να συρραφούν σε πανόραμα πλακιδίων. Κάθε φωτογραφία πρέπει να επικαλύπτει τις γειτονικές της, με αρκετές λεπτομέρειες στις επικαλύψεις ώστε να ταιριάξουν. Αν οι φωτογραφίες δεν σχηματίζουν πλέγμα από σειρές και στήλες, δοκιμάστε άλλη λειτουργία συρραφής.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>Το %1 έχει αλλάξει από την ένωση του πανοράματος.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>Η %1 (%2 × %3 pixel) δεν έχει το ίδιο μέγεθος σε pixel με την %4 (%5 × %6 pixel)· φωτογραφίες διαφορετικού μεγέθους δεν μπορούν να συρραφούν.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>Η %1 είναι πολύ μικρή για συρραφή (%2 × %3 pixel).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>το αρχείο είναι κομμένο</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>η εικόνα είναι τύπου που δεν μπορεί να διαβαστεί</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>Η %1 δεν ήταν δυνατό να συρραφεί με την %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Διπλό κλικ</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Άνοιγμα αρχείου</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Αποθήκευση αρχείου</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Εφαρμογή</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Άκυρο</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>Τα 3 σημεία δεν πρέπει να βρίσκονται στην ίδια ευθεία. Μετακινήστε ένα σύνολο σημείων και δοκιμάστε ξανά.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>Το σημείο ελέγχου που μετακινήσατε βρίσκεται σε μη έγκυρη περιοχή. Δοκιμάστε ξανά.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Βεβαιωθείτε ότι οι δείκτες στην αριστερή φωτογραφία δείχνουν τα ίδια σημεία με τους αντίστοιχους δείκτες στη δεξιά φωτογραφία.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Νέο πανόραμα</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Αποθήκευση πανοράματος</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Κορεσμός</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Αντίθεση</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Φωτεινότητα</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Οξύτητα</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Θερμοκρασία χρώματος</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Απόχρωση</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Επαναφορά</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Οι αλλαγές σας θα χαθούν αν δεν τις αποθηκεύσετε.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Αποθήκευση ως</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Άκυρο</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Χωρίς αποθήκευση</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VtBlendPointItem</name>
    <message>
        <source>Clear Control Points</source>
        <translation>Διαγραφή σημείων ελέγχου</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Τέλος</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Ξεκινήστε κάνοντας διπλό κλικ στην περιοχή που πρέπει να ευθυγραμμιστεί ξανά.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Ευθυγράμμιση σημείων</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Ρύθμιση μετάβασης</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Κάντε κλικ στη διαδρομή για να προσθέσετε σημεία ελέγχου μετάβασης.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>Τα σημεία ελέγχου δεν μπορούν να είναι περισσότερα από 30.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Μη έγκυρο σημείο ελέγχου.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Να μην εμφανιστεί ξανά</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Κλείσιμο</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>Δεν είναι δυνατή η αποθήκευση του %1: %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Μη υποστηριζόμενη μορφή εικόνας</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>Το αρχείο είναι μόνο για ανάγνωση</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>Επόμενο</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>Λεπτή ρύθμιση</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Περικοπή</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Εφαρμογή</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Άκυρο</translation>
    </message>
    <message>
        <source>IDS_OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VtTilesFrame</name>
    <message>
        <source>IDS_ADD_PHOTOS</source>
        <translation>Προσθήκη φωτογραφιών</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Επόμενο</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Αφαίρεση φωτογραφιών</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>Οριζόντιο</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>Κατακόρυφο</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>Πλακίδια</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>Για πανοράματα 360 μοιρών πρέπει να επιλέξετε 6 ή περισσότερες φωτογραφίες.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>Για πανοράματα με πλακίδια πρέπει να επιλέξετε από 4 έως 16 φωτογραφίες.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Για οριζόντια πανοράματα πρέπει να επιλέξετε 2 ή περισσότερες φωτογραφίες.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Για κατακόρυφα πανοράματα πρέπει να επιλέξετε 2 ή περισσότερες φωτογραφίες.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>Ο υπολογιστής μου</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Ένωση ως:</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Μέγεθος εξόδου:</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Αρχικό μέγεθος</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>1/2 μεγέθους</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Επόμενο</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Οριζόντιο</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Κατακόρυφο</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>Πλακίδια</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Προσωπικός φάκελος</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Ανανέωση</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Για οριζόντια πανοράματα πρέπει να επιλέξετε 2 ή περισσότερες φωτογραφίες.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Για κατακόρυφα πανοράματα πρέπει να επιλέξετε 2 ή περισσότερες φωτογραφίες.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>Για πανοράματα 360 μοιρών πρέπει να επιλέξετε 6 ή περισσότερες φωτογραφίες.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>Για πανοράματα με πλακίδια πρέπει να επιλέξετε από 4 έως 16 φωτογραφίες.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Αδυναμία ανοίγματος του φακέλου </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Καμία φωτογραφία</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 φωτογραφίες</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Επιλέξτε τον φάκελο που περιέχει τις φωτογραφίες σας.</translation>
    </message>
</context>
</TS>
