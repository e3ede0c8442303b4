// The remote computer's side of sealing, played by Node's own crypto (an
// implementation independent of the page's): a machine key pair, and the
// opening of an envelope the page sealed to it — the ephemeral public key,
// then the ChaCha20-Poly1305 text under the key derived from the shared
// secret.
import {
  createDecipheriv,
  createPublicKey,
  diffieHellman,
  generateKeyPairSync,
  hkdfSync,
} from 'node:crypto';

export function machineSealKey() {
  const keys = generateKeyPairSync('x25519');
  const raw = Buffer.from(keys.publicKey.export({ format: 'jwk' }).x, 'base64url');
  const open = (text) => {
    const bytes = Buffer.from(text, 'base64');
    const ephemeral = bytes.subarray(0, 32);
    const shared = diffieHellman({
      privateKey: keys.privateKey,
      publicKey: createPublicKey({
        key: { kty: 'OKP', crv: 'X25519', x: ephemeral.toString('base64url') },
        format: 'jwk',
      }),
    });
    const info = Buffer.concat([Buffer.from('quillmarsh-seal-v1'), ephemeral, raw]);
    const key = Buffer.from(hkdfSync('sha256', shared, Buffer.alloc(0), info, 32));
    const sealed = bytes.subarray(32);
    const decipher = createDecipheriv('chacha20-poly1305', key, Buffer.alloc(12), {
      authTagLength: 16,
    });
    decipher.setAuthTag(sealed.subarray(sealed.length - 16));
    const plain = Buffer.concat([
      decipher.update(sealed.subarray(0, sealed.length - 16)),
      decipher.final(),
    ]);
    return JSON.parse(plain.toString('utf8'));
  };
  return { publicKey: raw.toString('base64'), open };
}
