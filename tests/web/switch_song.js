// The song the studio's switch tests change while it plays: a lead whose
// tune changes one note (in every bar, so that the change is heard in the
// bar after the switch) over a chord the pad holds through all eight bars,
// across every bar line.
export const SWITCH_SOURCE = `title "Switch Test"
tempo 128

instrument lead from init
  LP_ON = 100
  LP_CUTOFF = 70

instrument pad from init
  octave -1

pattern tune 16
  play C4:4 E4:2 G4:2 C5:8
pattern chord 128
  play C3+G3:128

section verse 8
  lead: tune*8
  pad: chord
`;
export const SWITCHED_SOURCE = SWITCH_SOURCE.replace('G4:2 C5:8', 'A4:2 C5:8');
