<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_FILE</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANRAMA</source>
        <translation>Enregistrer le panorama</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Affichage</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Taille réelle</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Ajuster à la fenêtre</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Zoom avant</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Zoom arrière</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Aide en ligne</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>FAQ du produit</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Contacter le service client</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Vos modifications seront perdues si vous ne les enregistrez pas.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Ne pas enregistrer</translation>
    </message>
    <message>
        <source>IDS_STITCH_FAILED</source>
        <translation>Échec de l’assemblage.</translation>
    </message>
    <message>
        <source>IDS_FINETUNE_FAILED</source>
        <translation>Échec de l’ajustement fin.</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>The selected photos do not have the same pixel size and therefore cannot be stitched.</source>
        <translation>Les photos sélectionnées n’ont pas la même taille en pixels et ne peuvent donc pas être assemblées.</translation>
    </message>
    <message>
        <source>The selected photos are too small.</source>
        <translation>Les photos sélectionnées sont trop petites.</translation>
    </message>
    <message>
        <source>Some selected photos are not supported or damaged.</source>
        <translation>Certaines photos sélectionnées ne sont pas prises en charge ou sont endommagées.</translation>
    </message>
    <message>
        <source>No web browser could be opened. The page is at %1</source>
        <translation>Aucun navigateur web n’a pu être ouvert. La page se trouve à l’adresse %1</translation>
    </message>
    <message>
        <source>Your crop no longer fits the realigned panorama and has been reset.</source>
        <translation>Votre recadrage ne correspond plus au panorama réaligné et a été réinitialisé.</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be placed: %3</source>
        <translation>%1 photos sur %2 n’ont pas pu être placées : %3</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 ne peut pas être lu : %2.</translation>
    </message>
    <message>
        <source>The cache folder %1 cannot be written.</source>
        <translation>Impossible d’écrire dans le dossier de cache %1.</translation>
    </message>
    <message>
        <source>The disk that holds the cache folder %1 is full.</source>
        <translation>Le disque qui contient le dossier de cache %1 est plein.</translation>
    </message>
    <message>
        <source>the file no longer exists</source>
        <translation>le fichier n’existe plus</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>ce n’est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>le fichier ne peut pas être ouvert</translation>
    </message>
    <message>
        <source>the photo is too large</source>
        <translation>la photo est trop grande</translation>
    </message>
    <message>
        <source>the file is damaged or its format is not supported</source>
        <translation>le fichier est endommagé ou son format n’est pas pris en charge</translation>
    </message>
    <message>
        <source>These photos could not be joined as a horizontal panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one row, try another stitch mode.</source>
        <translation>Ces photos n’ont pas pu être assemblées en panorama horizontal. Chaque photo doit chevaucher la suivante, avec assez de détails dans le chevauchement pour les faire correspondre. Si les photos ne forment pas une rangée, essayez un autre mode d’assemblage.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a vertical panorama. Each photo must overlap the next one, with enough detail in the overlap to match them. If the photos do not form one column, try another stitch mode.</source>
        <translation>Ces photos n’ont pas pu être assemblées en panorama vertical. Chaque photo doit chevaucher la suivante, avec assez de détails dans le chevauchement pour les faire correspondre. Si les photos ne forment pas une colonne, essayez un autre mode d’assemblage.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a 360° panorama. Each photo must overlap the next one, and the last one the first, with enough detail in the overlap to match them. If the photos do not go all the way round, try another stitch mode.</source>
        <translation>Ces photos n’ont pas pu être assemblées en panorama à 360°. Chaque photo doit chevaucher la suivante, et la dernière la première, avec assez de détails dans le chevauchement pour les faire correspondre. Si les photos ne font pas le tour complet, essayez un autre mode d’assemblage.</translation>
    </message>
    <message>
        <source>These photos could not be joined as a tile panorama. Each photo must overlap its neighbours, with enough detail in the overlaps to match them. If the photos do not form a grid of rows and columns, try another stitch mode.</source>
        <translation>Ces photos n’ont pas pu être assemblées en panorama en mosaïque. Chaque photo doit chevaucher ses voisines, avec assez de détails dans les chevauchements pour les faire correspondre. Si les photos ne forment pas une grille de rangées et de colonnes, essayez un autre mode d’assemblage.</translation>
    </message>
    <message>
        <source>%1 has changed since the panorama was stitched.</source>
        <translation>%1 a été modifié depuis l’assemblage du panorama.</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 pixels) does not have the same pixel size as %4 (%5 × %6 pixels); photos of different sizes cannot be stitched.</source>
        <translation>%1 (%2 × %3 pixels) n&apos;a pas la même taille en pixels que %4 (%5 × %6 pixels) ; des photos de tailles différentes ne peuvent pas être assemblées.</translation>
    </message>
    <message>
        <source>%1 is too small to be stitched (%2 × %3 pixels).</source>
        <translation>%1 est trop petite pour être assemblée (%2 × %3 pixels).</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>le fichier est tronqué</translation>
    </message>
    <message>
        <source>the picture is of a kind that cannot be read</source>
        <translation>l’image est d’un type qui ne peut pas être lu</translation>
    </message>
    <message>
        <source>%1 could not be joined to %2.</source>
        <translation>%1 n’a pas pu être assemblée à %2.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_DOUBLE_CLICK</source>
        <translation>Double-cliquez</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Ouvrir un fichier</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Enregistrer le fichier</translation>
    </message>
</context>
<context>
    <name>VtAdjustPointFrame</name>
    <message>
        <source>IDS_APPLY</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>IDS_3POINT_ISCOLINE</source>
        <translation>Les 3 points ne doivent pas être alignés. Déplacez un groupe de points et réessayez.</translation>
    </message>
    <message>
        <source>IDS_CTRLPOINT_MOVEERROR</source>
        <translation>Le point de contrôle déplacé se trouve dans une zone non valide. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>Make sure the markers in left photo point to the same points as the corresponding markers in right photo.</source>
        <translation>Vérifiez que les repères de la photo de gauche désignent les mêmes points que les repères correspondants de la photo de droite.</translation>
    </message>
</context>
<context>
    <name>VtAdjustingFrame</name>
    <message>
        <source>IDS_NEW_PANORAMA</source>
        <translation>Nouveau panorama</translation>
    </message>
    <message>
        <source>IDS_SAVE_PANORAMA</source>
        <translation>Enregistrer le panorama</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Contraste</translation>
    </message>
    <message>
        <source>IDS_BRIGHTNESS</source>
        <translation>Luminosité</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Netteté</translation>
    </message>
    <message>
        <source>IDS_TEMPERATURE</source>
        <translation>Température</translation>
    </message>
    <message>
        <source>IDS_TINT</source>
        <translation>Teinte</translation>
    </message>
    <message>
        <source>IDS_RESTORE</source>
        <translation>Rétablir</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Vos modifications seront perdues si vous ne les enregistrez pas.</translation>
    </message>
    <message>
        <source>IDS_SAVE</source>
        <translation>Enregistrer sous</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>IDS_DONT_SAVE</source>
        <translation>Ne pas enregistrer</translation>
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
        <translation>Effacer les points de contrôle</translation>
    </message>
</context>
<context>
    <name>VtFineTuneFrame</name>
    <message>
        <source>IDS_DONE</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Begin by double-click the region that needs to be realigned.</source>
        <translation>Commencez par double-cliquer sur la zone à réaligner.</translation>
    </message>
    <message>
        <source>Align Points</source>
        <translation>Aligner les points</translation>
    </message>
    <message>
        <source>Adjust Blend</source>
        <translation>Ajuster la fusion</translation>
    </message>
    <message>
        <source>Click on the path to add blending control points.</source>
        <translation>Cliquez sur le tracé pour ajouter des points de contrôle de fusion.</translation>
    </message>
    <message>
        <source>The number of control points cannot exceed 30.</source>
        <translation>Le nombre de points de contrôle ne peut pas dépasser 30.</translation>
    </message>
    <message>
        <source>Invalid control point.</source>
        <translation>Point de contrôle non valide.</translation>
    </message>
</context>
<context>
    <name>VtGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Ne plus afficher</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>VtImageSaver</name>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>Impossible d’enregistrer %1 : %2</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>Format d’image non pris en charge</translation>
    </message>
    <message>
        <source>The file is read-only</source>
        <translation>Le fichier est en lecture seule</translation>
    </message>
</context>
<context>
    <name>VtPanoramaFrame</name>
    <message>
        <source>IDS_NEXT</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>IDS_FINETUNE</source>
        <translation>Ajustement fin</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Recadrer</translation>
    </message>
    <message>
        <source>IDS_APPLY</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuler</translation>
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
        <translation>Ajouter des photos</translation>
    </message>
    <message>
        <source>IDS_NEXT</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>IDS_REMOVE_PHOTOS</source>
        <translation>Retirer des photos</translation>
    </message>
    <message>
        <source>IDS_HORIZONTAL</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>IDS_VERTICAL</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>IDS_TILE</source>
        <translation>Mosaïque</translation>
    </message>
    <message>
        <source>IDS_360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>IDS_360_WARNING</source>
        <translation>Pour un panorama à 360 degrés, vous devez sélectionner au moins 6 photos.</translation>
    </message>
    <message>
        <source>IDS_TILELESS_WARNING</source>
        <translation>Pour un panorama en mosaïque, vous devez sélectionner de 4 à 16 photos.</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Pour un panorama horizontal, vous devez sélectionner au moins 2 photos.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Pour un panorama vertical, vous devez sélectionner au moins 2 photos.</translation>
    </message>
</context>
<context>
    <name>VtTilesFrameV2</name>
    <message>
        <source>My Computer</source>
        <translation>Poste de travail</translation>
    </message>
    <message>
        <source>Stitch as:</source>
        <translation>Assembler en :</translation>
    </message>
    <message>
        <source>Output Size:</source>
        <translation>Taille de sortie :</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>Taille d’origine</translation>
    </message>
    <message>
        <source>1/2 Size</source>
        <translation>Taille 1/2</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Tile</source>
        <translation>Mosaïque</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Dossier personnel</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualiser</translation>
    </message>
    <message>
        <source>For horizontal panoramas, you need to select 2 or more photos.</source>
        <translation>Pour un panorama horizontal, vous devez sélectionner au moins 2 photos.</translation>
    </message>
    <message>
        <source>For vertical panoramas, you need to select 2 or more photos.</source>
        <translation>Pour un panorama vertical, vous devez sélectionner au moins 2 photos.</translation>
    </message>
    <message>
        <source>For 360-degree panoramas, you need to select 6 or more photos.</source>
        <translation>Pour un panorama à 360 degrés, vous devez sélectionner au moins 6 photos.</translation>
    </message>
    <message>
        <source>For tile panoramas, you need to select 4 to 16 photos.</source>
        <translation>Pour un panorama en mosaïque, vous devez sélectionner de 4 à 16 photos.</translation>
    </message>
    <message>
        <source>Failed to open directory </source>
        <translation>Impossible d’ouvrir le dossier </translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Aucune photo</translation>
    </message>
    <message>
        <source>%1 Photo(s)</source>
        <translation>%1 photo(s)</translation>
    </message>
    <message>
        <source>Choose the folder that holds your photos.</source>
        <translation>Choisissez le dossier qui contient vos photos.</translation>
    </message>
</context>
</TS>
