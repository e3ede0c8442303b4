import { QRCodeSVG } from 'qrcode.react';

// The QR code that a phone scans on the connection pages: 232 px square, a
// quiet zone of four modules and error correction level M, which phone
// cameras read reliably from a screen.
export function PhoneQrCode({ value }: { value: string }) {
  return <QRCodeSVG value={value} size={232} marginSize={4} level="M" data-testid="phone-qr" />;
}
